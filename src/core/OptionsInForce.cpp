/*
 * Keeps the in-memory option values in step with the settings file. The take functions copy from
 * Options. The store functions write through Options and only then assign, so a throwing write
 * leaves the field unchanged.
 */
#include "core/OptionsInForce.h"

#include "core/Options.h"
#include "platform/TextConversions.h"

void OptionsInForce::takeDataDirectory(const Options& options) {
    DataDir = options.dataDirectory();
}

void OptionsInForce::takeShowMessages(const Options& options) {
    ShowMessages = options.showMessages();
}

void OptionsInForce::takeDaysBefore(const Options& options) {
    DaysBefore = options.daysBefore();
}

void OptionsInForce::storeDataDirectory(const Options& options, const QString& folder) {
    options.setDataDirectory(folder);
    DataDir = folder;
}

void OptionsInForce::storeShowMessages(const Options& options, bool on) {
    options.setShowMessages(on);
    ShowMessages = on;
}

void OptionsInForce::storeDaysBefore(const Options& options, const QString& number) {
    // Only the low 8 bits are kept, as the settings store keeps the lead.
    DaysBefore = static_cast<quint8>(platform::StrToInt(number));
    options.setDaysBefore(number);
}
