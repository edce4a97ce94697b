#pragma once

#include <QString>

#include <stdexcept>

namespace platform {

// Base of every error the program raises itself. The message is kept as a QString so that
// file names and typed texts survive unchanged; what() gives the UTF-8 form.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// A text that is not a valid time, date or number, or a date the calendar does not have.
class ConvertError : public Error {
public:
    using Error::Error;
};

// A failure of a file operation; the message is one of the fixed texts below.
class InOutError : public Error {
public:
    enum class Kind { FileNotFound, AccessDenied, ReadBeyondEnd, DiskFull };
    explicit InOutError(Kind kind) : Error(textFor(kind)), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

    static QString textFor(Kind kind);

private:
    Kind kind_;
};

// The settings file refused a write.
class SettingsWriteError : public Error {
public:
    explicit SettingsWriteError(const QString& fileName)
        : Error(QStringLiteral("Unable to write to %1").arg(fileName)) {}
};

} // namespace platform
