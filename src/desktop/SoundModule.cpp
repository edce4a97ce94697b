/*
 * Loads, at most once per SoundModule object, a shared library that makes the wave and tone
 * players, and wraps it behind players that load it lazily. load() walks the folders in order,
 * opens each module file that exists, and keeps the first that reports the expected version and
 * exports both factories. Refused candidates are unloaded at once, and their reasons are joined
 * into the error text. The lazy players reach the module only when first used, and a mutex guards
 * the tried flag, the loaded module and the error.
 */
#include "desktop/SoundModule.h"

#include "platform/SoundModuleInterface.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include <utility>

namespace platform {
namespace {

// Unloads the library when its owner goes, so each early return in tryModule drops a refused
// module.
struct LibraryCloser {
    void operator()(void* handle) const noexcept { dlclose(handle); }
};
using LibraryPtr = std::unique_ptr<void, LibraryCloser>;

// dlerror() returns the last loader failure and clears it, or returns null when there is none.
QString lastLoaderError() {
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

template <typename Function> Function* entryPoint(void* library, const char* name) {
    // dlsym gives void*; POSIX guarantees that it converts to a function pointer.
    return reinterpret_cast<Function*>(dlsym(library, name));
}

QString unavailableText(const QString& why) {
    return QStringLiteral("No sound device available: %1").arg(why);
}

} // namespace

// The function pointers point into the library, so they stay valid only while this object holds it
// loaded.
struct SoundModule::Loaded {
    LibraryPtr library;
    SoundModuleWavePlayerFunction* newWavePlayer = nullptr;
    SoundModuleTonePlayerFunction* newTonePlayer = nullptr;
};

namespace {

// The module at `path`, or why it cannot be used. A refused module is unloaded again at once.
struct Candidate {
    LibraryPtr library;
    SoundModuleWavePlayerFunction* newWavePlayer = nullptr;
    SoundModuleTonePlayerFunction* newTonePlayer = nullptr;
    QString refusal;
};

Candidate tryModule(const QString& path) {
    Candidate candidate;
    dlerror();
    // RTLD_NOW resolves every symbol now, so a module with unresolved symbols fails here rather
    // than at a later call; RTLD_LOCAL keeps its symbols away from other libraries.
    candidate.library.reset(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL));
    if (!candidate.library) {
        candidate.refusal = QStringLiteral("%1 cannot be loaded: %2").arg(path, lastLoaderError());
        return candidate;
    }
    auto* version =
        entryPoint<SoundModuleVersionFunction>(candidate.library.get(), kSoundModuleVersionSymbol);
    if (!version) {
        candidate.library.reset();
        candidate.refusal = QStringLiteral("%1 is not a sound module of this program").arg(path);
        return candidate;
    }
    // The version must match exactly: a module reporting 2 where this program needs 3 is refused,
    // and so would be a newer one.
    if (const int found = version(); found != kSoundModuleVersion) {
        candidate.library.reset();
        candidate.refusal = QStringLiteral("%1 is version %2; this program needs version %3")
                                .arg(path)
                                .arg(found)
                                .arg(kSoundModuleVersion);
        return candidate;
    }
    candidate.newWavePlayer = entryPoint<SoundModuleWavePlayerFunction>(
        candidate.library.get(), kSoundModuleWavePlayerSymbol);
    candidate.newTonePlayer = entryPoint<SoundModuleTonePlayerFunction>(
        candidate.library.get(), kSoundModuleTonePlayerSymbol);
    // Both factories are required; a module lacking either is unloaded, and its pointers are never
    // used since the library is empty.
    if (!candidate.newWavePlayer || !candidate.newTonePlayer) {
        candidate.library.reset();
        candidate.refusal = QStringLiteral("%1 lacks its players").arg(path);
    }
    return candidate;
}

} // namespace

SoundModule::SoundModule(QStringList folders) : folders_(std::move(folders)) {}

SoundModule::~SoundModule() = default;

SoundModule& SoundModule::forProgram() {
    // A function-local static is built on the first call and shared by the whole program, so its
    // module is loaded at most once.
    static SoundModule module(programFolders());
    return module;
}

QStringList SoundModule::programFolders() {
    // The file itself, not a link to it, so that a link in PATH leads to its installation.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString folder = QFileInfo(executable).absolutePath();
    return {folder, QDir::cleanPath(folder + QLatin1Char('/') +
                                    QStringLiteral(QUELBIN_BIN_TO_SOUND_MODULE))};
}

const SoundModule::Loaded* SoundModule::load() {
    const std::lock_guard lock(mutex_);
    // Only the first call searches: after a failure, later calls return null without retrying or
    // changing the error.
    if (std::exchange(tried_, true))
        return loaded_.get();
    QStringList refusals;
    for (const QString& folder : folders_) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(kSoundModuleFileName));
        if (!QFileInfo::exists(path))
            continue;
        Candidate candidate = tryModule(path);
        if (candidate.library) {
            loaded_ = std::make_unique<Loaded>(Loaded{
                std::move(candidate.library), candidate.newWavePlayer, candidate.newTonePlayer});
            return loaded_.get();
        }
        refusals << candidate.refusal;
    }
    // An empty refusal list means no folder held the file; otherwise every refusal is reported in
    // folder order, separated by semicolons.
    error_ = refusals.isEmpty()
                 ? QStringLiteral("the sound module %1 was not found in %2")
                       .arg(QString::fromLatin1(kSoundModuleFileName),
                            folders_.join(QStringLiteral(", ")))
                 : QStringLiteral("the sound module %1").arg(refusals.join(QStringLiteral("; ")));
    return nullptr;
}

std::unique_ptr<WavePlayer> SoundModule::newWavePlayer() {
    const Loaded* loaded = load();
    // The unique_ptr takes the factory's raw pointer, so the caller owns the player.
    return loaded ? std::unique_ptr<WavePlayer>(loaded->newWavePlayer()) : nullptr;
}

std::unique_ptr<TonePlayer> SoundModule::newTonePlayer() {
    const Loaded* loaded = load();
    return loaded ? std::unique_ptr<TonePlayer>(loaded->newTonePlayer()) : nullptr;
}

QString SoundModule::errorText() const {
    const std::lock_guard lock(mutex_);
    return error_;
}

namespace {

class LazyWavePlayer final : public WavePlayer {
public:
    explicit LazyWavePlayer(SoundModule& module) : module_(module) {}

    void open(const QString& path) override {
        WavePlayer* player = device();
        // A failed load surfaces here as a MediaError with the unavailability text, while play()
        // just returns false.
        if (!player)
            throw MediaError(loadError_);
        player->open(path);
    }

    bool play() override {
        WavePlayer* player = device();
        return player && player->play();
    }

    void close() noexcept override {
        if (device_)
            device_->close();
    }

    void stopWhen(const std::atomic<bool>* stop) noexcept override {
        // The flag is remembered so that a device made later by device() gets the same flag.
        stop_ = stop;
        if (device_)
            device_->stopWhen(stop);
    }

    bool isOpen() const override { return device_ && device_->isOpen(); }

    QString lastErrorText() const override {
        return device_ ? device_->lastErrorText() : loadError_;
    }

private:
    // Makes the device on first need and passes it the stored stop flag. On failure it records
    // why, with a generic reason when the module gives none, and tries again on the next call.
    WavePlayer* device() {
        if (!device_) {
            device_ = module_.newWavePlayer();
            if (device_)
                device_->stopWhen(stop_);
            if (!device_) {
                const QString why = module_.errorText();
                loadError_ = unavailableText(
                    why.isEmpty() ? QStringLiteral("the sound module made no player") : why);
            }
        }
        return device_.get();
    }

    SoundModule& module_;
    std::unique_ptr<WavePlayer> device_;
    QString loadError_;
    const std::atomic<bool>* stop_ = nullptr;
};

class LazyTonePlayer final : public TonePlayer {
public:
    explicit LazyTonePlayer(SoundModule& module) : module_(module) {}

    // Any exception from loading counts as no tone, which lets beep() fall back to the bell.
    bool playTone() noexcept override {
        try {
            if (!device_)
                device_ = module_.newTonePlayer();
        } catch (...) {
            // Out of memory while loading: no tone, as without a device.
            return false;
        }
        return device_ && device_->playTone();
    }

private:
    SoundModule& module_;
    std::unique_ptr<TonePlayer> device_;
};

} // namespace

std::unique_ptr<WavePlayer> NewLazyWavePlayer(SoundModule& module) {
    return std::make_unique<LazyWavePlayer>(module);
}

std::unique_ptr<TonePlayer> NewLazyTonePlayer(SoundModule& module) {
    return std::make_unique<LazyTonePlayer>(module);
}

// Both factories use the program-wide module, so wave and tone players share one loaded library.
std::unique_ptr<WavePlayer> CreateAlsaWavePlayer() {
    return NewLazyWavePlayer(SoundModule::forProgram());
}

std::unique_ptr<TonePlayer> CreateAlsaTonePlayer() {
    return NewLazyTonePlayer(SoundModule::forProgram());
}

} // namespace platform
