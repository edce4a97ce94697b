/*
 * Captures whether a variable was set, and its value, at construction, so the destructor restores
 * that state however the test changed it.
 */
#pragma once

#include <QByteArray>
#include <QtGlobal>

// Restores an environment variable, set or unset, when the test ends.
class SavedEnvironmentVariable {
public:
    explicit SavedEnvironmentVariable(const char* name)
        : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), value_(qgetenv(name)) {}
    ~SavedEnvironmentVariable() {
        if (wasSet_)
            qputenv(name_, value_);
        else
            qunsetenv(name_);
    }
    SavedEnvironmentVariable(const SavedEnvironmentVariable&) = delete;
    SavedEnvironmentVariable& operator=(const SavedEnvironmentVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object; string literals do.
    const char* name_;
    bool wasSet_;
    QByteArray value_;
};
