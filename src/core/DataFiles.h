#pragma once

#include <QString>

// The files of the data directory, the folder the user chooses in the setup dialog. A data
// directory is kept ending with "/", or empty for the working directory, so that a file's path
// is the folder and the name joined.

inline constexpr char EventFileName[] = "Quelbin.Ric";
inline constexpr char MurphyFileName[] = "Murphy.Dat";
inline constexpr char AlarmSoundFileName[] = "Quelbin.wav";

inline QString EventFilePath(const QString& dataDir) {
    return dataDir + QLatin1String(EventFileName);
}

inline QString MurphyFilePath(const QString& dataDir) {
    return dataDir + QLatin1String(MurphyFileName);
}

inline QString AlarmSoundPath(const QString& dataDir) {
    return dataDir + QLatin1String(AlarmSoundFileName);
}
