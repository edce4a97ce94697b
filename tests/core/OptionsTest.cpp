/*
 * Checks how Options keeps the setup choices in the setup section of Quelbin.Ini through a
 * ProfileService, and how OptionsInForce puts a changed value in force around the write that
 * stores it. Options reads the file at every call, so the fixture reads and writes keys directly
 * beside it, both to see what was stored and to change it by hand. The OptionsInForce test uses a
 * fresh settings folder per case and, where needed, puts a folder where the settings file goes so
 * that its write is refused.
 */
#include "core/Options.h"

#include "core/DataFiles.h"
#include "core/OptionsInForce.h"
#include "platform/Errors.h"
#include "platform/ProfileService.h"
#include "support/Fakes.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Members are built in declaration order, each from the one before: the temporary folder, a
// settings folder on it, the profile over that folder, and the Options over the profile.
// Reordering them would hand a member one not yet built.
class OptionsTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    fakes::SettingsFolder settingsFolder{folder.path()};
    platform::ProfileService profile{settingsFolder};
    Options options{profile};

    QString stored(const QString& key) const {
        return profile.readString(QStringLiteral("Quelbin.Ini"), QStringLiteral("setup"), key,
                                  QStringLiteral("<none>"), 1023);
    }
    void store(const QString& key, const QString& value) {
        ASSERT_TRUE(profile.writeString(QStringLiteral("Quelbin.Ini"), QStringLiteral("setup"), key,
                                        value));
    }
};

// The keys are those that settings files written by every release hold: a new name would lose
// the user's choices.
TEST_F(OptionsTest, EachSwitchHasItsKeyIsOffWhenMissingAndReadsWhatWasWritten) {
    // A key with its getter and setter, so every switch runs through the same sequence of checks.
    struct Switch {
        const char* key;
        std::function<bool(const Options&)> read;
        std::function<void(const Options&, bool)> write;
    };
    const Switch switches[] = {
        {"messages", &Options::showMessages, &Options::setShowMessages},
        {"startMurphy", &Options::startMurphy, &Options::setStartMurphy},
        {"minimize", &Options::minimize, &Options::setMinimize},
        {"sorted", &Options::sorted, &Options::setSorted},
        {"checkDay", &Options::checkAtEveryStart, &Options::setCheckAtEveryStart},
    };
    for (const Switch& option : switches) {
        SCOPED_TRACE(option.key);
        EXPECT_FALSE(option.read(options));
        option.write(options, true);
        EXPECT_EQ(stored(option.key), "True");
        EXPECT_TRUE(option.read(options));
        // Reading matches "true" in any letter case, and any other text, such as "yes", reads as
        // off; writing stores "True" or "False".
        store(option.key, "tRuE");
        EXPECT_TRUE(option.read(options));
        store(option.key, "yes");
        EXPECT_FALSE(option.read(options));
        option.write(options, false);
        EXPECT_EQ(stored(option.key), "False");
    }
}

TEST_F(OptionsTest, TextOptionsKeepTheirTextUnderTheirKeys) {
    EXPECT_EQ(options.dataDirectory(), "");
    options.setDataDirectory("/home/anna/Quelbin dati/");
    EXPECT_EQ(stored("path"), "/home/anna/Quelbin dati/");
    EXPECT_EQ(options.dataDirectory(), "/home/anna/Quelbin dati/");

    EXPECT_EQ(options.lastCheckDay(), "");
    options.setLastCheckDay("17/12/2026");
    EXPECT_EQ(stored("lastDay"), "17/12/2026");
    EXPECT_EQ(options.lastCheckDay(), "17/12/2026");
}

// Each folder's name may hold 255 bytes, a whole path 4095: a data folder far deeper than 1023
// characters is an ordinary place, and its event file must be found there.
TEST_F(OptionsTest, ADataFolderDeeperThan1023CharactersLeadsToItsEventFile) {
    QString deep = folder.path();
    // Each step adds 201 characters, so the loop stops once the path passes 1500, well past 1023.
    // The stored folder must come back whole and still lead to the event file written there.
    while (deep.size() <= 1500) {
        deep += u'/' + QString(200, u'd');
        ASSERT_TRUE(QDir().mkpath(deep));
    }
    const QString dataDirectory = deep + u'/';
    WriteBytes(EventFilePath(dataDirectory), "the events");

    options.setDataDirectory(dataDirectory);
    EXPECT_EQ(options.dataDirectory(), dataDirectory);
    EXPECT_EQ(ReadBytes(EventFilePath(options.dataDirectory())),
              std::optional(QByteArray("the events")));
}

TEST_F(OptionsTest, DaysBeforeKeepsTheLowEightBitsAndFallsBackToFour) {
    struct Case {
        const char* stored;
        quint8 expected;
    };
    // The cases run in order against the same file, and the first stores nothing so the missing
    // key is checked. An empty or non-numeric value gives 4; otherwise the low eight bits of the
    // number are kept, so 300 minus 256 gives 44, and -1 becomes 255.
    const Case cases[] = {
        {nullptr, 4}, {"", 4}, {"sette", 4}, {"7", 7}, {"9", 9}, {"300", 44}, {"-1", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        if (c.stored)
            options.setDaysBefore(c.stored);
        EXPECT_EQ(options.daysBefore(), c.expected);
        EXPECT_EQ(stored("dayBefore"), c.stored ? QString(c.stored) : QString("<none>"));
    }
}

// Nothing is cached: a change made to the file by hand counts at the next read.
TEST_F(OptionsTest, EveryReadGoesToTheFile) {
    options.setSorted(true);
    store("sorted", "False");
    EXPECT_FALSE(options.sorted());
    // With the file gone, the next read finds no key at all, so the fallback of 4 returns.
    QFile::remove(QDir(folder.path()).filePath("Quelbin.Ini"));
    EXPECT_EQ(options.daysBefore(), 4);
}

// The setup dialog's OK stores the options one by one, so a settings file that refuses a write
// must leave in force just what it left before: the folder and the messages only once stored,
// the days ahead as soon as the number converts, even when the file then refuses it.
TEST(OptionsInForceTest, EachValueIsPutInForceInItsOrderWithItsWrite) {
    // Records which exception, if any, the store call threw.
    enum class Failure { None, SettingsWrite, Convert };
    struct Case {
        const char* label;
        bool fileRefused;
        std::function<void(OptionsInForce&, const Options&)> store;
        Failure failure;
        QString dataDir;
        bool showMessages;
        quint8 daysBefore;
        const char* key;
        const char* stored; // nullptr: the key is not in the file
    };
    const auto folder = [](OptionsInForce& inForce, const Options& options) {
        inForce.storeDataDirectory(options, "/home/anna/nuova/");
    };
    const auto messages = [](OptionsInForce& inForce, const Options& options) {
        inForce.storeShowMessages(options, true);
    };
    const auto days = [](const char* number) {
        return [number](OptionsInForce& inForce, const Options& options) {
            inForce.storeDaysBefore(options, number);
        };
    };
    const QString old = "/home/anna/vecchia/";
    // The folder and messages change in force only when their write succeeds. The days change as
    // soon as the text converts, so a refused write still leaves 8, while "4,5" throws
    // ConvertError, leaves 6 and stores nothing.
    const Case cases[] = {
        {"folder", false, folder, Failure::None, "/home/anna/nuova/", false, 6, "path",
         "/home/anna/nuova/"},
        {"folder refused", true, folder, Failure::SettingsWrite, old, false, 6, "path", nullptr},
        {"messages", false, messages, Failure::None, old, true, 6, "messages", "True"},
        {"messages refused", true, messages, Failure::SettingsWrite, old, false, 6, "messages",
         nullptr},
        {"days", false, days("8"), Failure::None, old, false, 8, "dayBefore", "8"},
        {"days past 255", false, days("300"), Failure::None, old, false, 44, "dayBefore", "300"},
        {"days refused", true, days("8"), Failure::SettingsWrite, old, false, 8, "dayBefore",
         nullptr},
        {"days not a number", false, days("4,5"), Failure::Convert, old, false, 6, "dayBefore",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir settings;
        fakes::SettingsFolder settingsFolder{settings.path()};
        platform::ProfileService profile{settingsFolder};
        const Options options{profile};
        if (c.fileRefused) {
            // A folder named as the settings file makes writing to it fail with
            // SettingsWriteError.
            ASSERT_TRUE(QDir(settings.path()).mkdir("Quelbin.Ini"));
        }
        // Every case starts from the old folder, 6 days and messages off, so an unchanged field
        // shows that nothing was put in force.
        OptionsInForce inForce{old, 6, false};

        Failure failure = Failure::None;
        try {
            c.store(inForce, options);
        } catch (const platform::SettingsWriteError&) {
            failure = Failure::SettingsWrite;
        } catch (const platform::ConvertError&) {
            failure = Failure::Convert;
        }

        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(inForce.DataDir, c.dataDir);
        EXPECT_EQ(inForce.ShowMessages, c.showMessages);
        EXPECT_EQ(inForce.DaysBefore, c.daysBefore);
        EXPECT_EQ(profile.readString("Quelbin.Ini", "setup", c.key, "<none>", 1023),
                  c.stored ? QString(c.stored) : QString("<none>"));
    }
}

} // namespace
