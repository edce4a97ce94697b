#include "core/EventFileLetters.h"

#include "platform/Windows1252.h"

#include <QList>

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <memory>

namespace {

// Names come out as people write them in Latin letters: the national romanisations of Greek
// and Russian (without BGN's soft and hard sign marks), then any other script, then the
// accents and letters that Latin-ASCII knows.
constexpr char16_t LatinRules[] = u"::Greek-Latin/UNGEGN; ::Russian-Latin/BGN; [ʹʺ] > ; "
                                  u"::Any-Latin; ::Latin-ASCII;";

const icu::Transliterator* LatinLetters() {
    static const std::unique_ptr<icu::Transliterator> transliterator = [] {
        UParseError where{};
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createFromRules(
            icu::UnicodeString(u"Quelbin-Latin"), icu::UnicodeString(LatinRules), UTRANS_FORWARD,
            where, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return transliterator.get();
}

bool FileHolds(char32_t code) {
    return platform::CanEncodeWindows1252(QString::fromUcs4(&code, 1));
}

bool HasCase(const QString& text) {
    for (const QChar c : text)
        if (c.isUpper() || c.isLower())
            return true;
    return false;
}

// Scripts without capitals give lower-case syllables: a name's words start with a capital.
QString CapitalisedWords(QString text) {
    bool wordStart = true;
    for (QChar& c : text) {
        if (wordStart && c.isLetter())
            c = c.toUpper();
        wordStart = !c.isLetterOrNumber();
    }
    return text;
}

QString Latin(const QString& run) {
    const icu::Transliterator* transliterator = LatinLetters();
    if (!transliterator)
        return {};
    icu::UnicodeString text(reinterpret_cast<const UChar*>(run.utf16()),
                            static_cast<int32_t>(run.size()));
    transliterator->transliterate(text);
    const QString latin(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    return HasCase(run) ? latin : CapitalisedWords(latin);
}

// What the file cannot hold even after transliteration is left out.
QString HeldOnly(const QString& text, bool& dropped) {
    QString held;
    for (const char32_t code : text.toUcs4()) {
        if (FileHolds(code))
            held += QString::fromUcs4(&code, 1);
        else
            dropped = true;
    }
    return held;
}

} // namespace

QString FitForEventFile(const QString& text) {
    const QString normalised = text.normalized(QString::NormalizationForm_C);
    if (platform::CanEncodeWindows1252(normalised))
        return normalised;
    QString fit;
    QString run;
    bool dropped = false;
    const auto flush = [&] {
        if (!run.isEmpty())
            fit += HeldOnly(Latin(run), dropped);
        run.clear();
    };
    for (const char32_t code : normalised.toUcs4()) {
        if (FileHolds(code)) {
            flush();
            fit += QString::fromUcs4(&code, 1);
        } else {
            run += QString::fromUcs4(&code, 1);
        }
    }
    flush();
    // A character that transliterates to nothing may leave a blank at either end.
    return dropped ? fit.simplified() : fit.trimmed();
}

QString CutAtWord(const QString& text, int width) {
    if (text.size() <= width)
        return text;
    if (text[width] == u' ')
        return text.left(width).trimmed();
    const qsizetype blank = text.lastIndexOf(u' ', width - 1);
    if (blank >= width - width / 3)
        return text.left(blank).trimmed();
    return text.left(width).trimmed();
}
