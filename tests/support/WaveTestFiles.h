/*
 * Helpers that write WAV fixtures with libsndfile and read back the samples a player should send
 * to the device. Files are opened through openSoundFile, which throws on failure and returns an
 * owning pointer that closes the file when it goes out of scope, so writeWave and decodedBytes
 * close it even when they throw. Overloads of writeFrames and readFrames pick the libsndfile call
 * that matches the sample type, letting writeWave take short or double buffers and decodedBytes
 * short, int or float.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sndfile.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace platform::test {

struct SoundFileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using SoundFilePtr = std::unique_ptr<SNDFILE, SoundFileCloser>;

inline SoundFilePtr openSoundFile(const QString& path, int mode, SF_INFO& info) {
    SoundFilePtr file(sf_open(QFile::encodeName(path).constData(), mode, &info));
    // With a null handle, sf_strerror reports the error left by the sf_open that just failed.
    if (!file)
        throw std::runtime_error("libsndfile: " + path.toStdString() + ": " + sf_strerror(nullptr));
    return file;
}

inline sf_count_t writeFrames(SNDFILE* file, const short* samples, sf_count_t frames) {
    return sf_writef_short(file, samples, frames);
}
inline sf_count_t writeFrames(SNDFILE* file, const double* samples, sf_count_t frames) {
    return sf_writef_double(file, samples, frames);
}

// Writes interleaved samples as a WAV file of the given sub-format (SF_FORMAT_PCM_16, ...).
template <typename Sample>
void writeWave(const QString& path, int subFormat, int channels, int sampleRate,
               const std::vector<Sample>& interleaved) {
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | subFormat;
    info.channels = channels;
    info.samplerate = sampleRate;
    SoundFilePtr file = openSoundFile(path, SFM_WRITE, info);
    // A frame is one sample per channel: 1000 stereo samples give 500 frames, and a leftover odd
    // sample would not be written.
    const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    if (writeFrames(file.get(), interleaved.data(), frames) != frames)
        throw std::runtime_error("short write to " + path.toStdString());
}

inline sf_count_t readFrames(SNDFILE* file, short* samples, sf_count_t frames) {
    return sf_readf_short(file, samples, frames);
}
inline sf_count_t readFrames(SNDFILE* file, int* samples, sf_count_t frames) {
    return sf_readf_int(file, samples, frames);
}
inline sf_count_t readFrames(SNDFILE* file, float* samples, sf_count_t frames) {
    return sf_readf_float(file, samples, frames);
}

// Everything libsndfile decodes from the file as `Sample`, as the bytes a little-endian
// machine hands to the sound device.
template <typename Sample> QByteArray decodedBytes(const QString& path) {
    SF_INFO info{};
    SoundFilePtr file = openSoundFile(path, SFM_READ, info);
    // sf_open in read mode filled in info.frames and info.channels, so the buffer holds every
    // channel of every frame.
    std::vector<Sample> samples(static_cast<std::size_t>(info.frames * info.channels));
    if (readFrames(file.get(), samples.data(), info.frames) != info.frames)
        throw std::runtime_error("short read from " + path.toStdString());
    return QByteArray(reinterpret_cast<const char*>(samples.data()),
                      static_cast<qsizetype>(samples.size() * sizeof(Sample)));
}

// A missing or unreadable file yields an empty array, the same result as an empty file.
inline QByteArray fileContents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace platform::test
