// The settings and player-profile file: reading, writing, defaults and the save countdown.
#include "settings/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/core/language.h"
#include "engine/core/logger.h"
#include "engine/core/stream.h"

namespace {

// Language texts of the defaults: the player name when the user's name is unknown, the lobby text.
constexpr int32_t kTextDefaultPlayer = 50310;
constexpr int32_t kTextDefaultLobby = 50311;
// Shorter files are not settings files: the magic and the version need 7 bytes, the display mode
// at least its count.
constexpr size_t kMinimumFileSize = 10;
constexpr size_t kMaxUserNameLength = 1024;

// Reads the file's fields from its bytes; every read checks what is left. After the first read
// that does not fit, ok is false and every later read fails too.
class ProfileReader {
public:
    explicit ProfileReader(const std::vector<char>& bytes) : bytes_(bytes) {}

    bool ok = true;
    size_t Left() const { return bytes_.size() - pos_; }

    bool Bytes(void* out, size_t n) {
        // Comparing with Left() avoids the overflow that pos_ + n could have; pos_ never passes
        // the end, so Left() cannot wrap. A failed read changes neither out nor the position.
        if (!ok || n > Left()) return ok = false;
        std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    bool Byte(uint8_t& v) { return Bytes(&v, 1); }
    bool Int(int32_t& v) {
        uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        // The low byte comes first whatever the byte order of the machine: 20 03 00 00 in hex
        // gives 0x320, which is 800.
        v = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
        return true;
    }
    bool Float(float& v) {
        int32_t i;
        if (!Int(i)) return false;
        std::memcpy(&v, &i, 4);
        return true;
    }
    // A count of records of at least minSize bytes each: negative or larger than the rest of the
    // file can hold fails.
    bool Count(int32_t& n, size_t minSize) {
        if (!Int(n)) return false;
        // Dividing what is left avoids overflow in n * minSize: with 20 bytes left and records of
        // 8, a count of 2 passes and 3 fails. Callers can thus size a container by n before
        // reading the records.
        if (n < 0 || static_cast<size_t>(n) > Left() / minSize) return ok = false;
        return true;
    }
    // The count of a list read record by record: the records read stop at the end of the file,
    // so only a negative count fails here.
    bool ListCount(int32_t& n) {
        if (!Int(n)) return false;
        if (n < 0) return ok = false;
        return true;
    }
    // Narrow: one byte per character, sign-extended (0x80..0xFF become 0xFF80..0xFFFF).
    bool Narrow(vzString& out) {
        int32_t n;
        if (!Count(n, 1)) return false;
        vzString s;
        s.resize(static_cast<size_t>(n));
        // Count has already proved that n bytes are left, so the bytes can be indexed directly;
        // out is assigned only once the whole string is read.
        for (int32_t i = 0; i < n; ++i)
            s[i] = static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(bytes_[pos_ + i])));
        pos_ += static_cast<size_t>(n);
        out = std::move(s);
        return true;
    }
    bool Wide(vzString& out) {
        int32_t n;
        if (!Count(n, 2)) return false;
        vzString s;
        s.resize(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            // Both bytes go through uint8_t because a signed char would extend its sign over the
            // other half. The bytes 41 04 in hex give 0x0441.
            const auto lo = static_cast<uint8_t>(bytes_[pos_ + 2 * i]);
            const auto hi = static_cast<uint8_t>(bytes_[pos_ + 2 * i + 1]);
            s[i] = static_cast<char16_t>(lo | hi << 8);
        }
        pos_ += 2 * static_cast<size_t>(n);
        out = std::move(s);
        return true;
    }

private:
    // Only a reference is held, so the bytes must outlive the reader and keep their size.
    const std::vector<char>& bytes_;
    size_t pos_ = 0;
};

// The counterpart of ProfileReader: each method writes the layout that the reader's method of the
// same name expects, so a change to one needs the same change in the other.
class ByteWriter {
public:
    std::vector<uint8_t> bytes;
    void Byte(uint8_t v) { bytes.push_back(v); }
    void Int(int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        for (int s = 0; s < 32; s += 8) bytes.push_back(static_cast<uint8_t>(u >> s));
    }
    void Float(float v) {
        int32_t i;
        std::memcpy(&i, &v, 4);
        Int(i);
    }
    // Only the low byte is kept. 0xFFE4 is written as E4 and read back as 0xFFE4 through the sign
    // extension, so characters 0 to 0x7F and 0xFF80 to 0xFFFF survive the round trip; others need
    // Wide.
    void Narrow(const vzString& s) {
        Int(s.Length());
        for (char16_t c : s) bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    }
    void Wide(const vzString& s) {
        Int(s.Length());
        for (char16_t c : s) {
            bytes.push_back(static_cast<uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
        }
    }
};

// A missing text becomes an empty string, so callers need no null check.
vzString LanguageText(int32_t key) {
    const vzString* text = vzLanguages::Instance().Get(key);
    return text != nullptr ? *text : vzString();
}

// The user's login name, at most 1024 characters; empty when unknown.
vzString UserName() {
    std::string name;
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') {
        name = user;
    } else {
        struct passwd entry;
        struct passwd* found = nullptr;
        char buffer[4096];
        // getpwuid_r returns 0 with a null found when the user has no entry, so both are tested.
        // The name points into buffer and is copied while buffer still exists.
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
            found->pw_name != nullptr)
            name = found->pw_name;
    }
    vzString wide = WideFromUtf8(name);
    if (wide.size() > kMaxUserNameLength) wide.resize(kMaxUserNameLength);
    return wide;
}

// exists tells a file that could not be opened from an empty one, as both give no bytes.
std::vector<char> ReadWholeFile(const std::string& path, bool& exists) {
    std::vector<char> bytes;
    exists = false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    exists = true;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    return bytes;
}

// The fields after the options, as read from the file (the defaults where the file ends early).
struct ProfileFields {
    // The initial values here must agree with those in SetDefaults and ResetForNewGame, or a file
    // that ends early would give other defaults than no file at all.
    std::vector<vzControlProfile> controlProfiles;
    int32_t selected = 0;
    uint8_t prologueDone = 0;
    vzString playerName, characterName;
    float cash = 0.0f;
    std::vector<vzOwnedCar> ownedCars;
    std::vector<vzString> storedTexts;
    vzString carName;
    int32_t carVariant = 0, progress = 0;
    uint8_t carOption = 1;
    std::vector<vzMissionResult> missionResults;
    vzString lobbyText;
    int32_t profileValue = 4, browseMode = 1;
};

// Returns false only for a wrong size, magic or version, before anything in profile is touched. A
// file that ends early still counts as read: its complete fields are taken and the others get
// defaults.
bool ParseProfile(const std::vector<char>& bytes, vzProfile& profile) {
    if (bytes.size() < kMinimumFileSize || std::memcmp(bytes.data(), "VZ2", 3) != 0) return false;
    ProfileReader in(bytes);
    char magic[3];
    int32_t version = 0;
    in.Bytes(magic, 3);
    in.Int(version);
    // Both versions are read through the same sequence of fields. Serialise writes
    // kProfileVersion, so an older file changes version at the next save.
    if (version != kProfileVersion && version != kProfileVersionOld) return false;

    // Defaults first: what the file does not hold in full keeps them.
    vzString modeText = u"800*600@32";
    // The order is that of intOptions further down and of the loop in Serialise; all three must
    // change together.
    int32_t ints[7] = {2, 2, 1, 1, 3, 10, 25};
    float volumes[2] = {0.6f, 0.6f};
    ProfileFields f;
    f.playerName = UserName();
    if (f.playerName.empty()) f.playerName = LanguageText(kTextDefaultPlayer);
    f.lobbyText = LanguageText(kTextDefaultLobby);

    vzString s;
    if (in.Narrow(s)) modeText = s;
    for (int32_t& v : ints) {
        int32_t read;
        if (in.Int(read)) v = read;
    }
    for (float& v : volumes) {
        float read;
        if (in.Float(read)) v = read;
    }
    int32_t count = 0;
    if (in.ListCount(count)) {
        for (int32_t i = 0; i < count && in.ok; ++i) {
            vzControlProfile p;
            int32_t pairs = 0;
            // Each pair takes 8 bytes, so Count rejects a damaged number of pairs before resize
            // could ask for a huge amount of memory.
            if (!in.Int(p.deviceKey) || !in.Count(pairs, 8)) break;
            p.bindings.resize(static_cast<size_t>(pairs));
            for (auto& [a, b] : p.bindings) {
                in.Int(a);
                in.Int(b);
            }
            in.Byte(p.optionFlag);
            // Failures stick in the reader, so success on the last field proves that the whole
            // record was read. Only then is the profile added; the cars and mission results below
            // use the same test.
            if (!in.Float(p.strength)) break;
            f.controlProfiles.push_back(std::move(p));
        }
    }
    in.Int(f.selected);
    in.Byte(f.prologueDone);
    if (in.Wide(s)) f.playerName = s;
    in.Wide(f.characterName);
    in.Float(f.cash);
    if (in.ListCount(count)) {
        for (int32_t i = 0; i < count && in.ok; ++i) {
            vzOwnedCar car;
            in.Narrow(car.name);
            in.Float(car.condition);
            if (in.Float(car.fuel)) f.ownedCars.push_back(std::move(car));
        }
    }
    if (in.ListCount(count)) {
        for (int32_t i = 0; i < count && in.ok; ++i)
            if (in.Narrow(s)) f.storedTexts.push_back(s);
    }
    in.Narrow(f.carName);
    in.Int(f.carVariant);
    in.Int(f.progress);
    in.Byte(f.carOption);
    if (in.ListCount(count)) {
        for (int32_t i = 0; i < count && in.ok; ++i) {
            vzMissionResult r;
            in.Narrow(r.name);
            if (in.Int(r.result)) f.missionResults.push_back(std::move(r));
        }
    }
    if (in.Wide(s)) f.lobbyText = s;
    in.Int(f.profileValue);
    in.Int(f.browseMode);
    if (!in.ok)
        LogPrint("%s ends early: the fields it does not hold take their defaults", profile.settingsPath.c_str());

    vzOptions& o = profile.options;
    profile.displayModeText = modeText;
    // FindDisplayMode searches the modes listed at this moment, so displayModes has to be filled
    // before loading. The text is kept as well, for DisplayModeText to fall back on.
    profile.SetOptionValue(o.displayMode, profile.FindDisplayMode(modeText));
    vzOptionValue<int32_t>* intOptions[7] = {&o.textureDetail, &o.shaderDetail, &o.motionBlur, &o.waterReflection,
                                             &o.carLights,     &o.brightness,   &o.contrast};
    for (int i = 0; i < 7; ++i) profile.SetOptionValue(*intOptions[i], ints[i]);
    profile.SetOptionValue(o.effectsVolume, volumes[0]);
    profile.SetOptionValue(o.musicVolume, volumes[1]);

    // The front end needs the keyboard profile first with a pair for every action.
    if (f.controlProfiles.empty()) f.controlProfiles.push_back(DefaultKeyboardProfile());
    // The fill value must be given: a default pair would be {0, 0}, and 0 passes the code >= 0
    // tests as a bound key.
    for (vzControlProfile& p : f.controlProfiles)
        if (p.bindings.size() < static_cast<size_t>(kControlActions)) p.bindings.resize(kControlActions, {-1, -1});
    // A selection of -1, as MatchControlProfiles leaves it for a while, or one past the list comes
    // back as the keyboard profile.
    if (f.selected < 0 || f.selected >= static_cast<int32_t>(f.controlProfiles.size())) f.selected = 0;

    profile.controlProfiles = std::move(f.controlProfiles);
    profile.selectedControlProfile = f.selected;
    profile.prologueDone = f.prologueDone;
    profile.playerName = std::move(f.playerName);
    profile.characterName = std::move(f.characterName);
    profile.cash = f.cash;
    profile.ownedCars = std::move(f.ownedCars);
    profile.storedTexts = std::move(f.storedTexts);
    profile.carName = std::move(f.carName);
    profile.carVariant = f.carVariant;
    profile.progress = f.progress;
    profile.carOption = f.carOption;
    profile.missionResults = std::move(f.missionResults);
    profile.lobbyText = std::move(f.lobbyText);
    profile.profileValue = f.profileValue;
    profile.browseMode = f.browseMode;
    return true;
}

}  // namespace

// The position of a pair is the action it belongs to, so the order of the list matters. The second
// code of a pair is an alternative key, with -1 for none.
vzControlProfile DefaultKeyboardProfile() {
    vzControlProfile p;
    p.deviceKey = -1;
    p.deviceNumber = 0;
    // Key codes: Up, Down, Left, Right, Space / Left Alt, Left Ctrl / Right Ctrl, A, Z, H, L, C,
    // B, R, K.
    p.bindings = {{200, -1}, {208, -1}, {203, -1}, {205, -1}, {57, 56}, {29, 157}, {30, -1},
                  {44, -1},  {35, -1},  {38, -1},  {46, -1},  {48, -1}, {19, -1},  {37, -1}};
    return p;
}

std::string SettingsFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only absolute paths are accepted; a relative value would make the folder depend on the
    // working directory. Without a usable variable the result is empty and Open takes its relative
    // fallback path.
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/qz9n";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/qz9n";
    return {};
}

void vzProfile::Open(const vzString& codeName) {
    const std::string folder = SettingsFolder();
    std::error_code error;
    // The result of create_directories is ignored because it is also false for a folder that
    // already exists; is_directory decides instead.
    if (!folder.empty() &&
        (std::filesystem::create_directories(folder, error), std::filesystem::is_directory(folder, error)))
        settingsPath = folder + "/" + Utf8FromWide(codeName) + ".MCS";
    else
        settingsPath = "Misc/Config.MCS";
    if (Load()) return;
    // Load also fails when there is simply no file, the normal first start; only an existing file
    // is set aside. The copy matters because the next Save replaces the file at settingsPath. The
    // error_code overloads keep a failed copy from throwing.
    if (std::filesystem::exists(settingsPath, error)) {
        const std::string aside = settingsPath + ".bad";
        std::filesystem::copy_file(settingsPath, aside, std::filesystem::copy_options::overwrite_existing, error);
        LogPrint("%s is not a settings file (kept as %s): the defaults apply", settingsPath.c_str(), aside.c_str());
    }
    SetDefaults();
}

bool vzProfile::Load() {
    bool exists = false;
    const std::vector<char> bytes = ReadWholeFile(settingsPath, exists);
    if (!exists || !ParseProfile(bytes, *this)) return false;
    // The select entry follows prologueDone, just as ResetForNewGame clears both together.
    SetSelectEntry(prologueDone != 0);
    return true;
}

bool vzProfile::LoadFrom(vzStream& stream) {
    stream.Seek(0, 0);
    // Rejected data leaves the profile as it was; unlike Open, no defaults are applied here.
    if (!ParseProfile(stream.ReadRest(), *this)) return false;
    SetSelectEntry(prologueDone != 0);
    return true;
}

// The format has no field tags, so the order here must match ParseProfile exactly, and each list
// is preceded by its count. A field inserted in the middle would shift everything after it for
// files already written.
std::vector<uint8_t> vzProfile::Serialise() const {
    ByteWriter out;
    out.bytes = {'V', 'Z', '2'};
    out.Int(kProfileVersion);
    // The mode is stored as text because its index depends on the list of modes, which can differ
    // at the next start.
    out.Narrow(DisplayModeText());
    for (const vzOptionValue<int32_t>* o :
         {&options.textureDetail, &options.shaderDetail, &options.motionBlur, &options.waterReflection,
          &options.carLights, &options.brightness, &options.contrast})
        out.Int(o->value);
    out.Float(options.effectsVolume.value);
    out.Float(options.musicVolume.value);
    out.Int(static_cast<int32_t>(controlProfiles.size()));
    for (size_t i = 0; i < controlProfiles.size(); ++i) {
        const vzControlProfile& p = controlProfiles[i];
        out.Int(p.deviceKey);
        out.Int(static_cast<int32_t>(p.bindings.size()));
        // Profiles after the first keep their joystick's codes as those of the first joystick;
        // the joystick they match at start-up shifts them back.
        auto fold = [i](int32_t code) {
            // The keyboard profile at index 0 is written unchanged, and so are keyboard codes and
            // -1 in the other profiles.
            if (i == 0 || code < kFirstJoystickCode) return code;
            // A code two spans above the first block returns to the same offset in the first
            // block. MatchControlProfiles adds blocks of kJoystickCodes from kJoystickFirst, so
            // those constants must agree with the two used here.
            return (code - kFirstJoystickCode) % kJoystickCodeSpan + kFirstJoystickCode;
        };
        for (const auto& [a, b] : p.bindings) {
            out.Int(fold(a));
            out.Int(fold(b));
        }
        out.Byte(p.optionFlag);
        out.Float(p.strength);
    }
    out.Int(selectedControlProfile);
    out.Byte(prologueDone);
    out.Wide(playerName);
    out.Wide(characterName);
    out.Float(cash);
    out.Int(static_cast<int32_t>(ownedCars.size()));
    for (const vzOwnedCar& car : ownedCars) {
        out.Narrow(car.name);
        out.Float(car.condition);
        out.Float(car.fuel);
    }
    out.Int(static_cast<int32_t>(storedTexts.size()));
    for (const vzString& text : storedTexts) out.Narrow(text);
    out.Narrow(carName);
    out.Int(carVariant);
    out.Int(progress);
    out.Byte(carOption);
    out.Int(static_cast<int32_t>(missionResults.size()));
    for (const vzMissionResult& r : missionResults) {
        out.Narrow(r.name);
        out.Int(r.result);
    }
    out.Wide(lobbyText);
    out.Int(profileValue);
    out.Int(browseMode);
    // The explicit move is needed: a member of a local object is not moved by a plain return but
    // copied.
    return std::move(out.bytes);
}

// The bytes go to a temporary file that then replaces the settings file by rename, so a failed or
// interrupted save leaves the previous settings in place.
bool vzProfile::Save() {
    if (settingsPath.empty()) return false;
    const std::vector<uint8_t> bytes = Serialise();
    // The temporary file lies in the same folder because rename cannot cross file systems.
    const std::string temporary = settingsPath + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        LogPrint("cannot write %s: %s", temporary.c_str(), std::strerror(errno));
        return false;
    }
    size_t done = 0;
    // write may accept only part of the data, so the loop goes on from done. An interrupted call
    // is repeated; any other failure leaves done short, which the check below detects.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // fsync comes before the rename so that the new name does not reach the disk ahead of the
    // contents, which a crash could otherwise leave incomplete.
    const bool written = done == bytes.size() && ::fsync(fd) == 0;
    // Kept as a statement of its own so that the descriptor is closed even when writing failed.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), settingsPath.c_str()) != 0) {
        LogPrint("cannot write %s: %s", settingsPath.c_str(), std::strerror(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    // Counts only saves that reached the final rename.
    ++saveCount;
    return true;
}

// The option values repeat the defaults in ParseProfile, and the two must be kept in step.
void vzProfile::SetDefaults() {
    displayModeText = u"800*600@32";
    SetOptionValue(options.displayMode, FindDisplayMode(u"800*600@32"));
    SetOptionValue(options.textureDetail, 2);
    SetOptionValue(options.shaderDetail, 2);
    SetOptionValue(options.motionBlur, 1);
    SetOptionValue(options.waterReflection, 1);
    SetOptionValue(options.carLights, 3);
    SetOptionValue(options.brightness, 10);
    SetOptionValue(options.contrast, 25);
    SetOptionValue(options.effectsVolume, 0.6f);
    SetOptionValue(options.musicVolume, 0.6f);
    // The profile is appended, so the list has to be empty for the keyboard to be at index 0,
    // which the next line selects. After a failed Load the list is still as it was before.
    controlProfiles.push_back(DefaultKeyboardProfile());
    selectedControlProfile = 0;
    playerName = UserName();
    if (playerName.empty()) playerName = LanguageText(kTextDefaultPlayer);
    ResetForNewGame();
    lobbyText = LanguageText(kTextDefaultLobby);
    profileValue = 4;
    browseMode = 1;
}

// Clears the progress of the game only; options, control profiles, the player name and the lobby
// text stay. Nothing is saved here.
void vzProfile::ResetForNewGame() {
    prologueDone = 0;
    cash = 0.0f;
    carName.clear();
    carVariant = 0;
    progress = 0;
    carOption = 1;
    missionResults.clear();
    ownedCars.clear();
    storedTexts.clear();
    SetSelectEntry(false);
}

// 0 means both the first mode and a text not found, so the result alone cannot tell whether the
// mode exists.
int32_t vzProfile::FindDisplayMode(const vzString& text) const {
    for (size_t i = 0; i < displayModes.size(); ++i)
        if (displayModes[i] == text) return static_cast<int32_t>(i);
    return 0;
}

vzString vzProfile::DisplayModeText() const {
    const int32_t i = options.displayMode.value;
    // When the index does not fit the list, for example because no modes are listed, the
    // remembered text is returned, and saving does not lose the user's mode.
    if (i >= 0 && i < static_cast<int32_t>(displayModes.size())) return displayModes[static_cast<size_t>(i)];
    return displayModeText;
}

bool vzProfile::TickSettingsCountdown(float frameTime) {
    const bool wasRunning = settingsSaveCountdown > 0.0f;
    settingsSaveCountdown -= frameTime;
    // Only the step from above zero to zero or below saves. With 0.5 left and frames of 0.3, the
    // value goes to 0.2 and then -0.1, which saves once; later frames start below zero and do
    // nothing. True means that the countdown ran out, even if Save failed.
    if (wasRunning && settingsSaveCountdown <= 0.0f) {
        Save();
        return true;
    }
    return false;
}

void vzProfile::ClearOwnedCars() {
    ownedCars.clear();
    Save();
}

vzProfile& Profile() {
    // Built on the first call and shared by all callers until the program ends.
    static vzProfile profile;
    return profile;
}
