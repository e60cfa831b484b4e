/*
 * Implements DirectInput 8's keyboard, mouse, joystick and force-feedback interfaces on top of
 * SDL. DirectInput8Create gives an object that lists and creates devices; a device needs its data
 * format before Acquire, and its cooperative level and buffer size can change only while it is not
 * acquired. Reading state or buffered data first pumps SDL's queue and hands each input event to
 * every registered device, which updates its key or motion state and its buffer. Losing the window
 * or the joystick ends the acquisition, and the next read reports that once. The device list,
 * focus map and sequence counter are shared under one recursive mutex.
 */
#include "platform/dinput/dinput.h"
#include "platform/win32/window.h"

#include <SDL.h>
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dinput/dik_table.h"
#include "platform/dinput/ffe_file.h"
#include "platform/dinput/force_feedback.h"
#include "platform/dinput/x11_event_times.h"
#include "platform/win32/window_messages.h"

// These identifiers are compared by value with what callers pass in and are handed back by the
// enumerations, so their bytes must stay those of dinput.h.
const GUID IID_IDirectInput8W = {0xBF798031, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_XAxis = {0xA36D02E0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_YAxis = {0xA36D02E1, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_ZAxis = {0xA36D02E2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Slider = {0xA36D02E4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Button = {0xA36D02F0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Key = {0x55728220, 0xD33C, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_POV = {0xA36D02F2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_ConstantForce = {0x13541C20, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Sine = {0x13541C23, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Triangle = {0x13541C24, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_SawtoothUp = {0x13541C25, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_SawtoothDown = {0x13541C26, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Spring = {0x13541C27, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};

// The object tables are null because nothing here walks them: SetDataFormat recognises a format by
// its address. The field read back later is the data size, which GetDeviceState demands of its
// caller, 256 bytes for the keyboard.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 24, 0x2 /* relative axes */, 256, 256, nullptr};
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT), 24, 0x2, sizeof(DIMOUSESTATE2), 11, nullptr};
const DIDATAFORMAT c_dfDIJoystick2 = {sizeof(DIDATAFORMAT), 24,  0x1 /* absolute axes */,
                                      sizeof(DIJOYSTATE2),  164, nullptr};

namespace {

// 65536 records. SetProperty refuses more, which bounds how far a device's queue can grow between
// two reads.
constexpr DWORD kMaxBufferSize = 1u << 16;
// SDL's axis i is reported as entry i of this list, so its fourth axis becomes slider 0 and a
// sixth is ignored. The names, GUIDs and ranges in Device use the same index and must keep this
// order.
constexpr int kJoystickAxes = 5;  // X, Y, Z, slider 0, slider 1
constexpr DWORD kAxisOffsets[kJoystickAxes] = {DIJOFS_X, DIJOFS_Y, DIJOFS_Z, DIJOFS_SLIDER(0), DIJOFS_SLIDER(1)};
constexpr int kMaxPovs = 4;
constexpr int kMaxButtons = 128;

class Device;

// Every live device, for routing events, and the focus state of the windows seen; guarded by
// g_mutex (recursive: SDL calls the focus watch from inside SDL_PumpEvents).
std::recursive_mutex g_mutex;
// Plain pointers without references: Register adds a device and its destructor takes it out, both
// under the lock.
std::vector<Device*> g_devices;
std::map<Uint32, bool> g_focusLost;  // window id -> lost the focus and not regained it
// Grows by one for each record stored, over all devices, so a program that reads keyboard and
// mouse separately can still put their records in order. Motion merged into an older record keeps
// that record's number.
DWORD g_sequence = 0;
int g_users = 0;  // live DirectInput objects and devices

// Declared early because SdlUse registers both, while their bodies need the complete Device class.
int FocusWatch(void*, SDL_Event* event);
void OutsideActivation(bool active);

void SdlRelativeMouseMode(bool grab) { SDL_SetRelativeMouseMode(grab ? SDL_TRUE : SDL_FALSE); }
// Called with true when an exclusive mouse is acquired and with false when it lets go. It is
// atomic because SetPointerGrabFunction swaps it without taking g_mutex, and it is never null,
// since a null argument there restores this default.
std::atomic<PointerGrabFunction> g_pointerGrab{&SdlRelativeMouseMode};

// Subsystems, the focus watch and the activation listener for one object's lifetime.
class SdlUse {
public:
    SdlUse() {
        // Without the hint SDL holds back joystick events while the program has no focus, which
        // would starve a joystick acquired with DISCL_BACKGROUND.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ok_ = SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) == 0;
        // Haptics are optional: a failure leaves the object usable, and haptic_ remembers whether
        // there is a matching quit to make.
        haptic_ = ok_ && SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
        if (!ok_) return;
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        // Only the first live object installs the shared hooks. Adding the watch again for each
        // device would run FocusWatch several times for one event.
        if (g_users++ == 0) {
            SDL_AddEventWatch(&FocusWatch, nullptr);
            dinputtimes::Start();
            AddActivationListener(&OutsideActivation);
        }
    }
    ~SdlUse() {
        if (!ok_) return;
        {
            // The last object takes the hooks down while SDL is still initialised; the block ends
            // the lock before the subsystems are quit.
            std::lock_guard<std::recursive_mutex> lock(g_mutex);
            if (--g_users == 0) {
                SDL_DelEventWatch(&FocusWatch, nullptr);
                dinputtimes::Stop();
                RemoveActivationListener(&OutsideActivation);
                // With the watch gone, focus changes are no longer seen, so the recorded states
                // could be stale when the next object appears.
                g_focusLost.clear();
            }
        }
        // SDL counts the uses of a subsystem, so each successful init gets exactly one quit and
        // other live objects keep theirs running.
        if (haptic_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
    }
    SdlUse(const SdlUse&) = delete;
    SdlUse& operator=(const SdlUse&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
    bool haptic_ = false;
};

SDL_Window* WindowOf(HWND window) { return window ? window->window : nullptr; }

// Decides whether a foreground device may be acquired; call it with g_mutex held, as it reads
// g_focusLost. No window counts as in front, and an active outside window overrules what SDL says.
// Without SDL's focus flag the recorded events decide: a window that never reported a loss passes,
// so a program can acquire before its first focus event arrives.
bool WindowInFront(HWND window) {
    if (!window) return true;
    // Another window of the process (the editor's) is active.
    if (IsOutsideWindowActive()) return false;
    SDL_Window* w = WindowOf(window);
    if (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) return true;
    auto it = g_focusLost.find(SDL_GetWindowID(w));
    return it == g_focusLost.end() || !it->second;
}

// Writes at most capacity - 1 UTF-16 units and then the terminator, so capacity must be at least
// 1. A null name gives an empty string.
void CopyName(const char* utf8, WCHAR* out, size_t capacity) {
    // UTF-8 to UTF-16, cut to the room (with a terminator).
    size_t n = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
    while (*s && n + 1 < capacity) {
        uint32_t c = *s++;
        // The lead byte tells how many continuation bytes follow, and the shifted mask keeps its
        // payload bits. For E2 82 AC, extra is 2 and 0xE2 & 0x0F is 2; adding six bits twice gives
        // 0x82 and then 0x20AC, the euro sign.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) c &= 0x3F >> extra;
        for (; extra > 0 && (*s & 0xC0) == 0x80; --extra) c = (c << 6) | (*s++ & 0x3F);
        // A sequence cut short becomes one replacement character, and decoding goes on at the byte
        // that broke it. The terminating zero is no continuation byte, so the loop above cannot
        // run past the end.
        if (extra > 0) c = 0xFFFD;
        if (c >= 0x10000) {
            // A surrogate pair needs two units besides the terminator; stopping here avoids
            // writing half a pair. U+1F600 leaves 0xF600 after the subtraction and becomes D83D
            // DE00.
            if (n + 2 >= capacity) break;
            c -= 0x10000;
            out[n++] = static_cast<WCHAR>(0xD800 + (c >> 10));
            out[n++] = static_cast<WCHAR>(0xDC00 + (c & 0x3FF));
        } else {
            out[n++] = static_cast<WCHAR>(c);
        }
    }
    out[n] = 0;
}

// Puts SDL's 16 bytes into the GUID fields low byte first, so the result does not depend on the
// machine's byte order: a start of 03 00 00 00 gives Data1 = 3.
GUID GuidFromSdl(SDL_JoystickGUID sdl) {
    const uint8_t* b = sdl.data;
    GUID g{};
    g.Data1 = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    g.Data2 = uint16_t(b[4] | b[5] << 8);
    g.Data3 = uint16_t(b[6] | b[7] << 8);
    std::memcpy(g.Data4, b + 8, 8);
    return g;
}

// One row of a joystick listing. The index is SDL's and may shift when joysticks come or go, so it
// is used right after listing; the instance id is what a program keeps to find the joystick again.
struct JoystickEntry {
    int index;
    GUID instance;
    GUID product;
    DWORD devType;
    std::string name;
};

std::vector<JoystickEntry> ListJoysticks() {
    std::vector<JoystickEntry> list;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        JoystickEntry e;
        e.index = i;
        SDL_JoystickGUID sdl = SDL_JoystickGetDeviceGUID(i);
        e.product = GuidFromSdl(sdl);
        // Equal controllers can share one SDL GUID, so the instance id also carries the number of
        // equal ones before it: with Data3 = 0 the first gets 0x8000 and the second 0x8001. The
        // ids are worked out anew on each call and follow SDL's order, so when the first of two
        // equal joysticks goes away, the other takes over its id.
        int same = 0;
        for (const JoystickEntry& earlier : list)
            if (earlier.product == e.product) ++same;
        e.instance = e.product;
        e.instance.Data3 = static_cast<uint16_t>(e.product.Data3 ^ (0x8000 + same));
        e.devType =
            SDL_JoystickGetDeviceType(i) == SDL_JOYSTICK_TYPE_GAMECONTROLLER ? DI8DEVTYPE_GAMEPAD : DI8DEVTYPE_JOYSTICK;
        const char* name = SDL_JoystickNameForIndex(i);
        // SDL may know no name, and a std::string must not be built from null.
        e.name = name ? name : "Joystick";
        list.push_back(e);
    }
    return list;
}

// SDL offers one name per device, so it serves as both instance and product name. Clearing the
// structure first makes the fields not set here read as zero.
void FillInstance(const GUID& instance, const GUID& product, DWORD devType, const std::string& name,
                  DIDEVICEINSTANCEW* out) {
    std::memset(out, 0, sizeof(*out));
    out->dwSize = sizeof(DIDEVICEINSTANCEW);
    out->guidInstance = instance;
    out->guidProduct = product;
    out->dwDevType = devType;
    CopyName(name.c_str(), out->tszInstanceName, MAX_PATH);
    CopyName(name.c_str(), out->tszProductName, MAX_PATH);
}

// The real path of a file named the Windows way, each component matched without regard to
// ASCII letter case. Empty when it does not exist.
std::string ResolvePath(LPCWSTR name) {
    std::string path;
    // Only ASCII survives: another character becomes '?', so a name containing one can match only
    // a file that really has '?' in that place.
    for (const char16_t* p = name; *p; ++p) path += *p == u'\\' ? '/' : (*p < 0x80 ? char(*p) : '?');
    if (path.empty()) return {};
    // A path that opens as written needs no directory scans.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return path;
    }
    // Otherwise the path is rebuilt from the root or the current folder, with one directory
    // listing per component. For "Data/FF.ffe" and a disk that holds "data/ff.ffe", real grows
    // from "." to "./data" and then "./data/ff.ffe".
    std::string real = path[0] == '/' ? "/" : ".";
    size_t pos = path[0] == '/' ? 1 : 0;
    // After the last component pos is size + 1, which ends the loop. A trailing slash gives one
    // more, empty component, which is skipped.
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        std::string found;
        if (DIR* dir = opendir(real.c_str())) {
            while (dirent* d = readdir(dir)) {
                // The exact spelling ends the search at once; without one, the last name that
                // differs only by case is taken.
                if (strcasecmp(d->d_name, part.c_str()) == 0) {
                    found = d->d_name;
                    if (found == part) break;
                }
            }
            closedir(dir);
        }
        if (found.empty()) return {};
        real += (real == "/" ? "" : "/") + found;
    }
    return real;
}

// Refuses files over 1 MiB and files whose size cannot be told. An empty file succeeds with an
// empty vector. On a failed read the vector has already been resized, so its content counts only
// when the result is true.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
    constexpr long kMaxFile = 1 << 20;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && size <= kMaxFile && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out->resize(static_cast<size_t>(size));
        ok = size == 0 || std::fread(out->data(), 1, out->size(), f) == out->size();
    }
    std::fclose(f);
    return ok;
}

// Fills out with pointers into e and envelope instead of copies: both must outlive it, and the
// vectors of e must not be resized afterwards. EnumEffectsInFile keeps all three within one pass
// of its loop, so its callback has to copy whatever it wants to keep.
void FillDiEffect(FfeEffect& e, DIEFFECT* out, DIENVELOPE* envelope) {
    std::memset(out, 0, sizeof(*out));
    out->dwSize = sizeof(DIEFFECT);
    out->dwFlags = e.flags;
    out->dwDuration = e.duration;
    out->dwSamplePeriod = e.samplePeriod;
    out->dwGain = e.gain;
    out->dwTriggerButton = e.triggerButton;
    out->dwTriggerRepeatInterval = e.triggerRepeatInterval;
    out->cAxes = static_cast<DWORD>(e.axes.size());
    out->rgdwAxes = e.axes.data();
    out->rglDirection = e.directions.data();
    *envelope = e.envelope;
    envelope->dwSize = sizeof(DIENVELOPE);
    out->lpEnvelope = e.hasEnvelope ? envelope : nullptr;
    // The type data is stored as 32-bit words while DirectInput counts bytes: two spring
    // conditions of 6 words each give 12 * 4 = 48.
    out->cbTypeSpecificParams = static_cast<DWORD>(e.typeSpecific.size() * 4);
    out->lpvTypeSpecificParams = e.typeSpecific.data();
    out->dwStartDelay = e.startDelay;
}

// ---------------------------------------------------------------------------------------------

class Effect final : public IDirectInputEffect {
public:
    // Takes a reference on the device, so the device outlives its effects, and shares the actuator
    // with it. The effect starts without axes, which Download refuses, so it cannot play until
    // SetParameters has supplied them.
    Effect(IUnknown* device, std::shared_ptr<ForceFeedbackActuator> actuator, const GUID& type)
        : device_(device), actuator_(std::move(actuator)) {
        params_.type = type;
        params_.axes.clear();
        device_->AddRef();
    }
    ULONG AddRef() override { return ++refs_; }
    // The destructor is private, so the last Release is what ends the object.
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // All checks come before the first parameter is written, so a refused call changes nothing but
    // a size that was too small: that is set to the size needed and DIERR_MOREDATA is returned. A
    // caller can thus ask with 0 axes, allocate the room and ask again.
    HRESULT GetParameters(DIEFFECT* e, DWORD flags) override {
        if (!e || e->dwSize != sizeof(DIEFFECT)) return DIERR_INVALIDPARAM;
        const DWORD coordinates = DIEFF_CARTESIAN | DIEFF_POLAR | DIEFF_SPHERICAL;
        if (flags & (DIEP_AXES | DIEP_DIRECTION)) {
            if (e->cAxes < params_.axes.size()) {
                e->cAxes = static_cast<DWORD>(params_.axes.size());
                return DIERR_MOREDATA;
            }
            if ((flags & DIEP_AXES) && !e->rgdwAxes && !params_.axes.empty()) return DIERR_INVALIDPARAM;
            if ((flags & DIEP_DIRECTION) && !e->rglDirection && !params_.axes.empty()) return DIERR_INVALIDPARAM;
        }
        if ((flags & DIEP_TYPESPECIFICPARAMS) && e->cbTypeSpecificParams < params_.typeSpecific.size() * 4) {
            e->cbTypeSpecificParams = static_cast<DWORD>(params_.typeSpecific.size() * 4);
            return DIERR_MOREDATA;
        }
        if ((flags & DIEP_TYPESPECIFICPARAMS) && !e->lpvTypeSpecificParams && !params_.typeSpecific.empty())
            return DIERR_INVALIDPARAM;
        if ((flags & DIEP_ENVELOPE) && e->lpEnvelope && e->lpEnvelope->dwSize != sizeof(DIENVELOPE))
            return DIERR_INVALIDPARAM;
        if (flags & DIEP_DURATION) e->dwDuration = params_.duration;
        if (flags & DIEP_SAMPLEPERIOD) e->dwSamplePeriod = params_.samplePeriod;
        if (flags & DIEP_GAIN) e->dwGain = params_.gain;
        if (flags & DIEP_TRIGGERBUTTON) e->dwTriggerButton = params_.triggerButton;
        if (flags & DIEP_TRIGGERREPEATINTERVAL) e->dwTriggerRepeatInterval = params_.triggerRepeatInterval;
        if (flags & DIEP_STARTDELAY) e->dwStartDelay = params_.startDelay;
        if (flags & DIEP_AXES) {
            // Only the bits that belong to the requested part are replaced. The axes own the
            // object bits and the direction owns the coordinate bits, so asking for one leaves the
            // caller's bits for the other as they were.
            e->dwFlags = (e->dwFlags & ~(DIEFF_OBJECTIDS | DIEFF_OBJECTOFFSETS)) |
                         (params_.flags & (DIEFF_OBJECTIDS | DIEFF_OBJECTOFFSETS));
            std::copy(params_.axes.begin(), params_.axes.end(), e->rgdwAxes);
            e->cAxes = static_cast<DWORD>(params_.axes.size());
        }
        if (flags & DIEP_DIRECTION) {
            e->dwFlags = (e->dwFlags & ~coordinates) | (params_.flags & coordinates);
            std::copy(params_.directions.begin(), params_.directions.end(), e->rglDirection);
            e->cAxes = static_cast<DWORD>(params_.axes.size());
        }
        if (flags & DIEP_ENVELOPE) {
            // An effect without an envelope is told by clearing the caller's pointer. When there
            // is an envelope but the caller gave no room for it, it is left out without an error.
            if (!params_.hasEnvelope) {
                e->lpEnvelope = nullptr;
            } else if (e->lpEnvelope) {
                *e->lpEnvelope = params_.envelope;
                e->lpEnvelope->dwSize = sizeof(DIENVELOPE);
            }
        }
        if (flags & DIEP_TYPESPECIFICPARAMS) {
            e->cbTypeSpecificParams = static_cast<DWORD>(params_.typeSpecific.size() * 4);
            if (!params_.typeSpecific.empty())
                std::memcpy(e->lpvTypeSpecificParams, params_.typeSpecific.data(), e->cbTypeSpecificParams);
        }
        return DI_OK;
    }

    // Works on a copy and commits it only after every requested part has passed its checks, so a
    // refused call leaves the effect as it was. The axes are handled before direction and type
    // data, because both of these are checked against the axis count that this same call may just
    // have set. If the download then fails, the new parameters stay stored and are sent again by a
    // later one.
    HRESULT SetParameters(const DIEFFECT* e, DWORD flags) override {
        if (!e || e->dwSize != sizeof(DIEFFECT)) return DIERR_INVALIDPARAM;
        FfeEffect next = params_;
        if (flags & DIEP_DURATION) next.duration = e->dwDuration;
        if (flags & DIEP_SAMPLEPERIOD) next.samplePeriod = e->dwSamplePeriod;
        if (flags & DIEP_GAIN) {
            if (e->dwGain > DI_FFNOMINALMAX) return DIERR_INVALIDPARAM;
            next.gain = e->dwGain;
        }
        if (flags & DIEP_TRIGGERBUTTON) next.triggerButton = e->dwTriggerButton;
        if (flags & DIEP_TRIGGERREPEATINTERVAL) next.triggerRepeatInterval = e->dwTriggerRepeatInterval;
        if (flags & DIEP_STARTDELAY) next.startDelay = e->dwStartDelay;
        if (flags & DIEP_AXES) {
            // Axes are named either by id or by offset: with both bits set, or neither, the
            // comparison below fails.
            const DWORD objects = e->dwFlags & (DIEFF_OBJECTIDS | DIEFF_OBJECTOFFSETS);
            if (e->cAxes < 1 || e->cAxes > kFfeMaxAxes || !e->rgdwAxes ||
                (objects != DIEFF_OBJECTIDS && objects != DIEFF_OBJECTOFFSETS))
                return DIERR_INVALIDPARAM;
            next.flags = (next.flags & ~(DIEFF_OBJECTIDS | DIEFF_OBJECTOFFSETS)) | objects;
            next.axes.assign(e->rgdwAxes, e->rgdwAxes + e->cAxes);
            // Remaining axes keep their old direction and added ones get 0, so both lists have the
            // same length even when the call sets no direction.
            next.directions.resize(e->cAxes, 0);
        }
        if (flags & DIEP_DIRECTION) {
            // Exactly one coordinate system must be given, and the number of directions must equal
            // the number of axes known by now.
            const DWORD coordinates = e->dwFlags & (DIEFF_CARTESIAN | DIEFF_POLAR | DIEFF_SPHERICAL);
            if (next.axes.empty() || e->cAxes != next.axes.size() || !e->rglDirection ||
                (coordinates != DIEFF_CARTESIAN && coordinates != DIEFF_POLAR && coordinates != DIEFF_SPHERICAL))
                return DIERR_INVALIDPARAM;
            next.flags = (next.flags & ~(DIEFF_CARTESIAN | DIEFF_POLAR | DIEFF_SPHERICAL)) | coordinates;
            next.directions.assign(e->rglDirection, e->rglDirection + e->cAxes);
        }
        if (flags & DIEP_ENVELOPE) {
            if (e->lpEnvelope) {
                if (e->lpEnvelope->dwSize != sizeof(DIENVELOPE) || e->lpEnvelope->dwAttackLevel > DI_FFNOMINALMAX ||
                    e->lpEnvelope->dwFadeLevel > DI_FFNOMINALMAX)
                    return DIERR_INVALIDPARAM;
                next.hasEnvelope = true;
                next.envelope = *e->lpEnvelope;
            } else {
                next.hasEnvelope = false;
            }
        }
        if (flags & DIEP_TYPESPECIFICPARAMS) {
            const size_t bytes = e->cbTypeSpecificParams;
            // Type data may arrive before the axes; its size is then checked as for a single axis.
            if (!e->lpvTypeSpecificParams ||
                !TypeSpecificSizeFits(next.type, bytes, std::max<size_t>(next.axes.size(), 1)))
                return DIERR_INVALIDPARAM;
            next.typeSpecific.resize(bytes / 4);
            std::memcpy(next.typeSpecific.data(), e->lpvTypeSpecificParams, bytes);
        }
        params_ = std::move(next);
        dirty_ = true;
        // The parameters wait with dirty_ set until a later SetParameters or Start that downloads.
        if (flags & DIEP_NODOWNLOAD) return DI_DOWNLOADSKIPPED;
        const HRESULT hr = Download();
        if (FAILED(hr)) return hr;
        if ((flags & DIEP_START) && !actuator_->Run(id_, 1)) return DIERR_GENERIC;
        return DI_OK;
    }

    // Sends pending parameters first, unless DIES_NODOWNLOAD asks for what the device already
    // holds, which needs an earlier successful download. A count of INFINITE becomes SDL's own
    // value for endless play.
    HRESULT Start(DWORD iterations, DWORD flags) override {
        if (iterations == 0) return DIERR_INVALIDPARAM;
        if (!(flags & DIES_NODOWNLOAD)) {
            const HRESULT hr = Download();
            if (FAILED(hr)) return hr;
        } else if (id_ < 0) {
            return DIERR_NOTDOWNLOADED;
        }
        return actuator_->Run(id_, iterations == INFINITE ? SDL_HAPTIC_INFINITY : iterations) ? DI_OK : DIERR_GENERIC;
    }

    HRESULT Stop() override {
        if (id_ < 0) return DIERR_NOTDOWNLOADED;
        return actuator_->Stop(id_) ? DI_OK : DIERR_GENERIC;
    }

private:
    // The effect is removed from the actuator before the device reference is given up, as that
    // Release may delete the device and close its joystick.
    ~Effect() override {
        if (id_ >= 0) actuator_->Destroy(id_);
        device_->Release();
    }

    // Brings the device's copy up to date: nothing to do when it is current, New the first time,
    // Update afterwards. dirty_ is cleared only on success, so a failed transfer is tried again by
    // the next call. Effects without axes or type data are refused before SDL is asked.
    HRESULT Download() {
        if (!dirty_ && id_ >= 0) return DI_OK;
        if (params_.axes.empty() || params_.typeSpecific.empty()) return DIERR_INCOMPLETEEFFECT;
        SDL_HapticEffect sdl;
        if (!SdlEffectFromDirectInput(params_, &sdl)) return DIERR_INCOMPLETEEFFECT;
        if (id_ < 0) {
            id_ = actuator_->New(sdl);
            if (id_ < 0) return DIERR_UNSUPPORTED;
        } else if (!actuator_->Update(id_, sdl)) {
            return DIERR_GENERIC;
        }
        dirty_ = false;
        return DI_OK;
    }

    std::atomic<ULONG> refs_{1};
    IUnknown* device_;
    std::shared_ptr<ForceFeedbackActuator> actuator_;
    FfeEffect params_;
    // -1 until the first successful New; later updates keep the same id.
    int id_ = -1;
    // True while params_ holds something the device has not received.
    bool dirty_ = true;
};

// ---------------------------------------------------------------------------------------------

enum class Kind { Keyboard, Mouse, Joystick };

class Device final : public IDirectInputDevice8W {
public:
    Device(Kind kind, const DIDEVICEINSTANCEW& info) : kind_(kind), info_(info) {}

    // Runs before Register, so no event can reach the device yet and no lock is taken. On false
    // the caller releases the device it has just made.
    bool OpenJoystick(int index) {
        joystick_ = SDL_JoystickOpen(index);
        if (!joystick_) return false;
        // Events name a joystick by this instance id and not by the index it was opened with, so
        // Deliver compares against it.
        joystickId_ = SDL_JoystickInstanceID(joystick_);
        axes_ = std::min(SDL_JoystickNumAxes(joystick_), kJoystickAxes);
        buttons_ = std::min(SDL_JoystickNumButtons(joystick_), kMaxButtons);
        povs_ = std::min(SDL_JoystickNumHats(joystick_), kMaxPovs);
        // SDL gives a negative count on failure; raised to 0, it makes the loops over axes,
        // buttons and hats run zero times.
        axes_ = std::max(axes_, 0);
        buttons_ = std::max(buttons_, 0);
        povs_ = std::max(povs_, 0);
        actuator_ = MakeForceFeedbackActuator(joystick_);
        return true;
    }

    // Kept apart from the constructor so that a device whose joystick would not open never enters
    // the list.
    void Register() {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        g_devices.push_back(this);
    }

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // The keyboard and mouse figures are fixed. A joystick reports its clamped counts, the same
    // ones EnumObjects lists and GetDeviceState fills in.
    HRESULT GetCapabilities(DIDEVCAPS* caps) override {
        if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
        std::memset(caps, 0, sizeof(*caps));
        caps->dwSize = sizeof(DIDEVCAPS);
        caps->dwFlags = DIDC_ATTACHED | (actuator_ ? DIDC_FORCEFEEDBACK : 0);
        caps->dwDevType = info_.dwDevType;
        switch (kind_) {
        case Kind::Keyboard: caps->dwButtons = 128; break;
        case Kind::Mouse:
            caps->dwAxes = 3;
            caps->dwButtons = 8;
            break;
        case Kind::Joystick:
            caps->dwAxes = static_cast<DWORD>(axes_);
            caps->dwButtons = static_cast<DWORD>(buttons_);
            caps->dwPOVs = static_cast<DWORD>(povs_);
            break;
        }
        return DI_OK;
    }

    // Describes joystick objects only; for a keyboard or mouse it succeeds without calling back.
    // Axes come first, then hats, then buttons, and a callback that stops the listing still gets
    // DI_OK.
    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKW callback, void* ref, DWORD flags) override {
        if (!callback) return DIERR_INVALIDPARAM;
        if (kind_ != Kind::Joystick) return DI_OK;
        const DWORD wanted = DIDFT_GETTYPE(flags);
        auto emit = [&](DWORD type, const GUID& guid, DWORD offset, const char* name) {
            // True for an object that was filtered out keeps the loops going; false means that the
            // callback asked to stop.
            if (wanted != DIDFT_ALL && (DIDFT_GETTYPE(type) & wanted) == 0) return true;
            DIDEVICEOBJECTINSTANCEW o{};
            o.dwSize = sizeof(o);
            o.guidType = guid;
            o.dwOfs = offset;
            o.dwType = type;
            CopyName(name, o.tszName, MAX_PATH);
            return callback(&o, ref) != DIENUM_STOP;
        };
        static const char* const kAxisNames[kJoystickAxes] = {"X Axis", "Y Axis", "Z Axis", "Slider", "Slider"};
        const GUID* axisGuids[kJoystickAxes] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_Slider, &GUID_Slider};
        // The instance number in the id is the axis index, which FindAxis takes out again, so an
        // id from here can be passed to GetProperty and SetProperty. With an actuator, the first
        // two axes are marked as able to play forces.
        for (int i = 0; i < axes_; ++i)
            if (!emit(DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(i) | (actuator_ && i < 2 ? DIDFT_FFACTUATOR : 0),
                      *axisGuids[i], kAxisOffsets[i], kAxisNames[i]))
                return DI_OK;
        for (int i = 0; i < povs_; ++i)
            if (!emit(DIDFT_POV | DIDFT_MAKEINSTANCE(i), GUID_POV, DIJOFS_POV(i), "Hat Switch")) return DI_OK;
        for (int i = 0; i < buttons_; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "Button %d", i);
            if (!emit(DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(i), GUID_Button, DIJOFS_BUTTON(i), name)) return DI_OK;
        }
        return DI_OK;
    }

    // The header is the start of a larger structure that differs by property, so each branch
    // compares dwSize with its own structure before casting to it.
    HRESULT GetProperty(const DIPROPKEY& property, DIPROPHEADER* header) override {
        if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (property.id == DIPROP_BUFFERSIZE.id) {
            if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
            reinterpret_cast<DIPROPDWORD*>(header)->dwData = bufferSize_;
            return DI_OK;
        }
        if (property.id == DIPROP_RANGE.id) {
            if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
            const int axis = FindAxis(*header);
            if (axis < 0) return DIERR_OBJECTNOTFOUND;
            auto* range = reinterpret_cast<DIPROPRANGE*>(header);
            range->lMin = rangeMin_[axis];
            range->lMax = rangeMax_[axis];
            return DI_OK;
        }
        if (property.id == DIPROP_KEYNAME.id) {
            if (header->dwSize != sizeof(DIPROPSTRING) || kind_ != Kind::Keyboard) return DIERR_INVALIDPARAM;
            DWORD dik;
            // For the keyboard, the offset into the 256-byte state and the instance number of an
            // object id are both the DIK code.
            if (header->dwHow == DIPH_BYOFFSET)
                dik = header->dwObj;
            else if (header->dwHow == DIPH_BYID)
                dik = DIDFT_GETINSTANCE(header->dwObj);
            else
                return DIERR_INVALIDPARAM;
            // A code above 255 is passed as -1, which is out of the table's range, so it ends as
            // an object not found.
            const SDL_Scancode scancode = ScancodeFromDik(dik > 255 ? -1 : static_cast<int>(dik));
            if (scancode == SDL_SCANCODE_UNKNOWN) return DIERR_OBJECTNOTFOUND;
            // The name under the current layout comes first, so DIK_Y on a German keyboard gives
            // "Z"; the name of the key's position is the fallback.
            const char* name = SDL_GetKeyName(SDL_GetKeyFromScancode(scancode));
            if (!name || !*name) name = SDL_GetScancodeName(scancode);
            if (!name || !*name) return DIERR_OBJECTNOTFOUND;
            CopyName(name, reinterpret_cast<DIPROPSTRING*>(header)->wsz, MAX_PATH);
            return DI_OK;
        }
        return DIERR_UNSUPPORTED;
    }

    // The buffer size is locked while the device is acquired, but an axis range may change at any
    // time and applies from the next state read, because raw values are scaled only then.
    HRESULT SetProperty(const DIPROPKEY& property, const DIPROPHEADER* header) override {
        if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (property.id == DIPROP_BUFFERSIZE.id) {
            if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
            if (acquired_) return DIERR_ACQUIRED;
            const DWORD size = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
            if (size > kMaxBufferSize) return DIERR_INVALIDPARAM;
            bufferSize_ = size;
            while (buffer_.size() > bufferSize_) buffer_.pop_back();
            return DI_OK;
        }
        if (property.id == DIPROP_RANGE.id) {
            if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
            if (kind_ != Kind::Joystick) return DIERR_UNSUPPORTED;
            const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
            if (range->lMin >= range->lMax) return DIERR_INVALIDPARAM;
            // The whole-device form sets all five ranges, including those of axes this joystick
            // lacks.
            if (header->dwHow == DIPH_DEVICE) {
                for (int i = 0; i < kJoystickAxes; ++i) {
                    rangeMin_[i] = range->lMin;
                    rangeMax_[i] = range->lMax;
                }
                return DI_OK;
            }
            const int axis = FindAxis(*header);
            // A hat does exist on the device but has no range, so it is answered as unsupported
            // and not as missing.
            if (axis < 0) return IsPov(*header) ? DIERR_UNSUPPORTED : DIERR_OBJECTNOTFOUND;
            rangeMin_[axis] = range->lMin;
            rangeMax_[axis] = range->lMax;
            return DI_OK;
        }
        return DIERR_UNSUPPORTED;
    }

    // Needs a data format, and a foreground device also needs its window in front. Acquiring twice
    // is harmless and returns DI_NOEFFECT. Success forgets an earlier loss, so the next read does
    // not report DIERR_INPUTLOST for an acquisition that has already been replaced.
    HRESULT Acquire() override {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (!format_) return DIERR_INVALIDPARAM;
        if (acquired_) return DI_NOEFFECT;
        if (unplugged_) return DIERR_UNPLUGGED;
        if ((coop_ & DISCL_FOREGROUND) && !WindowInFront(window_)) return DIERR_OTHERAPPHASPRIO;
        acquired_ = true;
        lost_ = false;
        // Drop gives the pointer back under this same test. The two stay paired because
        // SetCooperativeLevel is refused while the device is acquired.
        if (kind_ == Kind::Mouse && (coop_ & DISCL_EXCLUSIVE)) g_pointerGrab.load()(true);
        return DI_OK;
    }

    // The loss mark is cleared even if the device is no longer acquired: a program that lets go by
    // itself then gets DIERR_NOTACQUIRED from its next read, not DIERR_INPUTLOST.
    HRESULT Unacquire() override {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        lost_ = false;
        if (!acquired_) return DI_NOEFFECT;
        Drop();
        return DI_OK;
    }

    // Pumps first, so the answer includes input still waiting in SDL's queue. Keyboard and mouse
    // states are built up by Deliver, while a joystick's axes, hats and buttons are asked of SDL
    // at this moment.
    HRESULT GetDeviceState(DWORD size, void* data) override {
        if (!data) return DIERR_INVALIDPARAM;
        Pump();
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (const HRESULT hr = CheckAcquired(); FAILED(hr)) return hr;
        // format_ cannot be null here, as Acquire refuses a device without a format.
        if (size != format_->dwDataSize) return DIERR_INVALIDPARAM;
        switch (kind_) {
        case Kind::Keyboard: std::memcpy(data, keys_, 256); break;
        case Kind::Mouse: {
            DIMOUSESTATE2 state{};
            state.lX = motion_[0];
            state.lY = motion_[1];
            state.lZ = motion_[2];
            std::memcpy(state.rgbButtons, mouseButtons_, 8);
            // Mouse axes are relative: each read returns the motion since the one before and
            // starts again from zero, while the buttons keep their state. GetDeviceData does not
            // touch these sums.
            motion_[0] = motion_[1] = motion_[2] = 0;
            std::memcpy(data, &state, sizeof(state));
            break;
        }
        case Kind::Joystick: {
            DIJOYSTATE2 state{};
            // Axes the joystick lacks stay 0 without being scaled, and missing hats read as
            // centred.
            LONG values[kJoystickAxes] = {};
            for (int i = 0; i < axes_; ++i) values[i] = ScaleAxis(i, SDL_JoystickGetAxis(joystick_, i));
            state.lX = values[0];
            state.lY = values[1];
            state.lZ = values[2];
            state.rglSlider[0] = values[3];
            state.rglSlider[1] = values[4];
            for (int i = 0; i < kMaxPovs; ++i)
                state.rgdwPOV[i] = i < povs_ ? PovFromHat(SDL_JoystickGetHat(joystick_, i)) : 0xFFFFFFFFu;
            for (int i = 0; i < buttons_; ++i) state.rgbButtons[i] = SDL_JoystickGetButton(joystick_, i) ? 0x80 : 0;
            std::memcpy(data, &state, sizeof(state));
            break;
        }
        }
        return DI_OK;
    }

    // On entry count is the room in records, on return the number given: room for 10 with 4
    // waiting gives 4. A null data pointer without DIGDD_PEEK discards that many records, so a
    // very large count empties the buffer.
    HRESULT GetDeviceData(DWORD objectDataSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags) override {
        if (!count || objectDataSize != sizeof(DIDEVICEOBJECTDATA) || (flags & ~DIGDD_PEEK)) return DIERR_INVALIDPARAM;
        Pump();
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (bufferSize_ == 0) return DIERR_NOTBUFFERED;
        if (const HRESULT hr = CheckAcquired(); FAILED(hr)) {
            *count = 0;
            return hr;
        }
        const size_t n = std::min<size_t>(*count, buffer_.size());
        if (data) std::copy(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n), data);
        *count = static_cast<DWORD>(n);
        // Read before it is cleared. A peek leaves the mark set, so the overflow is reported until
        // a real read has taken it.
        const bool overflow = overflow_;
        if (!(flags & DIGDD_PEEK)) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
            overflow_ = false;
        }
        return overflow ? DI_BUFFEROVERFLOW : DI_OK;
    }

    // Each kind of device accepts its one format, recognised by address; a copy with the same
    // content is refused.
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (acquired_) return DIERR_ACQUIRED;
        const DIDATAFORMAT* expected = kind_ == Kind::Keyboard ? &c_dfDIKeyboard
                                       : kind_ == Kind::Mouse  ? &c_dfDIMouse2
                                                               : &c_dfDIJoystick2;
        if (format != expected) return DIERR_INVALIDPARAM;
        format_ = format;
        return DI_OK;
    }

    // Exactly one flag of each pair must be set, DISCL_NOWINKEY is the one extra allowed, and a
    // foreground device must name the window whose focus it follows.
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        const DWORD share = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
        const DWORD when = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
        if ((share != DISCL_EXCLUSIVE && share != DISCL_NONEXCLUSIVE) ||
            (when != DISCL_FOREGROUND && when != DISCL_BACKGROUND) || (flags & ~(share | when | DISCL_NOWINKEY)) != 0 ||
            (when == DISCL_FOREGROUND && !window))
            return DIERR_INVALIDPARAM;
        // Exclusive use in the background is open to joysticks alone; an exclusive mouse would
        // otherwise hold the pointer while another window is in use.
        if (kind_ != Kind::Joystick && share == DISCL_EXCLUSIVE && when == DISCL_BACKGROUND) return DIERR_UNSUPPORTED;
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (acquired_) return DIERR_ACQUIRED;
        coop_ = flags;
        window_ = window;
        return DI_OK;
    }

    HRESULT GetDeviceInfo(DIDEVICEINSTANCEW* instance) override {
        if (!instance || instance->dwSize != sizeof(DIDEVICEINSTANCEW)) return DIERR_INVALIDPARAM;
        *instance = info_;
        return DI_OK;
    }

    // The caller gets null on every failure after the first check. A new effect starts with one
    // reference, which passes to the caller; if its parameters are refused, the Release below
    // destroys it and returns its hold on the device.
    HRESULT CreateEffect(REFGUID type, const DIEFFECT* effect, LPDIRECTINPUTEFFECT* out, IUnknown* outer) override {
        if (!out) return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (outer) return DIERR_NOAGGREGATION;
        if (!actuator_) return DIERR_UNSUPPORTED;
        if (!IsStandardEffectType(type)) return DIERR_DEVICENOTREG;
        auto* created = new Effect(this, actuator_, type);
        if (effect) {
            // DIEP_ALLPARAMS carries neither the start nor the no-download flag, so the effect is
            // sent to the device at once but not played, and a device that cannot take it makes
            // the creation fail.
            const HRESULT hr = created->SetParameters(effect, DIEP_ALLPARAMS);
            if (FAILED(hr)) {
                created->Release();
                return hr;
            }
        }
        *out = created;
        return DI_OK;
    }

    // Only moves waiting events along, since joystick values are read in GetDeviceState. Devices
    // that need no polling answer DI_NOEFFECT, which is a success code.
    HRESULT Poll() override {
        Pump();
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (const HRESULT hr = CheckAcquired(); FAILED(hr)) return hr;
        return kind_ == Kind::Joystick ? DI_OK : DI_NOEFFECT;
    }

    // The file is read and parsed as a whole before the first callback, so a bad file yields no
    // effects at all. The device need not be acquired.
    HRESULT EnumEffectsInFile(LPCWSTR fileName, LPDIENUMEFFECTSINFILECALLBACK callback, void* ref,
                              DWORD flags) override {
        if (!fileName || !callback) return DIERR_INVALIDPARAM;
        const std::string path = ResolvePath(fileName);
        std::vector<uint8_t> bytes;
        if (path.empty() || !ReadWholeFile(path, &bytes)) return DIERR_NOTFOUND;
        std::vector<FfeEffect> effects;
        if (!ReadFfe(bytes.data(), bytes.size(), &effects)) return DIERR_INVALIDPARAM;
        for (FfeEffect& e : effects) {
            if (!(flags & DIFEF_INCLUDENONSTANDARD) && !IsStandardEffectType(e.type)) continue;
            if ((flags & DIFEF_MODIFYIFNEEDED) && actuator_) {
                // Fewer force axes on this device: play the effect on the ones it has.
                const size_t axes = static_cast<size_t>(std::max(actuator_->Axes(), 1));
                // A two-axis effect on a one-axis device keeps its first axis and direction.
                // Spring data holds 6 words per axis, so 12 words are cut to 6, while a single
                // block of 6 stays as it is.
                if (e.axes.size() > axes) {
                    e.axes.resize(axes);
                    e.directions.resize(axes);
                    if (e.type == GUID_Spring && e.typeSpecific.size() > 6 * axes) e.typeSpecific.resize(6 * axes);
                }
            }
            DIEFFECT effect;
            DIENVELOPE envelope;
            FillDiEffect(e, &effect, &envelope);
            DIFILEEFFECT file{};
            file.dwSize = sizeof(file);
            file.GuidEffect = e.type;
            file.lpDiEffect = &effect;
            // The structure was zeroed above, so copying at most MAX_PATH - 1 bytes always leaves
            // a terminator.
            std::memcpy(file.szFriendlyName, e.name.c_str(), std::min(e.name.size(), size_t(MAX_PATH - 1)));
            if (callback(&file, ref) == DIENUM_STOP) break;
        }
        return DI_OK;
    }

    // Event routing, under g_mutex.
    void Deliver(const SDL_Event& event);
    // Follows only the window named in SetCooperativeLevel; the loss of focus by another window
    // leaves the device alone.
    void FocusLost(Uint32 windowId) {
        if (window_ && SDL_GetWindowID(WindowOf(window_)) == windowId) ForegroundLost();
    }
    // Its window is no longer in front: a foreground device lets go.
    void ForegroundLost() {
        // Background devices and those not acquired are left as they are. lost_ makes the next
        // read answer DIERR_INPUTLOST instead of DIERR_NOTACQUIRED.
        if (!acquired_ || !(coop_ & DISCL_FOREGROUND) || !window_) return;
        Drop();
        lost_ = true;
    }

private:
    ~Device() override {
        {
            // Leaving the list under the lock comes first, so no other thread can hand an event to
            // a device that is being destroyed. A device that was never registered is simply not
            // found.
            std::lock_guard<std::recursive_mutex> lock(g_mutex);
            g_devices.erase(std::remove(g_devices.begin(), g_devices.end(), this), g_devices.end());
            if (acquired_) Drop();
        }
        // Given up before the joystick it was made from is closed.
        actuator_.reset();
        if (joystick_) SDL_JoystickClose(joystick_);
    }

    // Takes the input events out of SDL's queue, one range of types after the other, and hands them
    // to the devices merged by time. Each range keeps SDL's order (a device's own events are never
    // reordered, whatever their stamps), so a press and its release stay in the order they came.
    static void Pump() {
        // SDL may call FocusWatch in here and so drop a device before the events below are
        // delivered; that device then ignores them, as Deliver requires acquisition.
        SDL_PumpEvents();
        // Event types outside these ranges stay in SDL's queue for the program's own loop. The
        // joystick range includes device removal, which Deliver needs to see.
        constexpr size_t kRanges = 3;
        const std::pair<Uint32, Uint32> ranges[kRanges] = {
            {SDL_KEYDOWN, SDL_KEYUP}, {SDL_MOUSEMOTION, SDL_MOUSEWHEEL}, {SDL_JOYAXISMOTION, SDL_JOYBATTERYUPDATED}};
        std::vector<SDL_Event> taken[kRanges];
        for (size_t r = 0; r < kRanges; ++r) {
            SDL_Event chunk[64];
            int n;
            // Takes up to 64 events at a time until the range is empty or SDL reports an error
            // with a negative count.
            while ((n = SDL_PeepEvents(chunk, 64, SDL_GETEVENT, ranges[r].first, ranges[r].second)) > 0)
                taken[r].insert(taken[r].end(), chunk, chunk + n);
        }
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        size_t next[kRanges] = {};
        for (;;) {
            // The range whose next event is the oldest (stamps may wrap); the earlier range on a tie.
            size_t pick = kRanges;
            for (size_t r = 0; r < kRanges; ++r) {
                if (next[r] == taken[r].size()) continue;
                // The unsigned difference read as signed gives the right order across the wrap: a
                // stamp of 5 against one of 0xFFFFFFFB gives 10, so the second counts as the
                // older.
                if (pick == kRanges || static_cast<int32_t>(taken[r][next[r]].common.timestamp -
                                                            taken[pick][next[pick]].common.timestamp) < 0)
                    pick = r;
            }
            if (pick == kRanges) break;
            const SDL_Event& e = taken[pick][next[pick]++];
            // An event leaves SDL's queue once, so all devices must see it now: a read of the
            // mouse also fills the keyboard's buffer.
            for (Device* d : g_devices) d->Deliver(e);
        }
    }

    // Call with g_mutex held. A loss is reported once; after that the answer is DIERR_NOTACQUIRED
    // until Acquire succeeds.
    HRESULT CheckAcquired() {
        if (lost_) {
            lost_ = false;
            return DIERR_INPUTLOST;
        }
        return acquired_ ? DI_OK : DIERR_NOTACQUIRED;
    }

    // Leaves the acquired state: the states read as released.
    void Drop() {
        // Callers that lose the device against the program's will set lost_ after this. The buffer
        // is not cleared, so records from before remain to be read after the next Acquire.
        if (kind_ == Kind::Mouse && (coop_ & DISCL_EXCLUSIVE)) g_pointerGrab.load()(false);
        acquired_ = false;
        std::memset(keys_, 0, sizeof(keys_));
        std::memset(mouseButtons_, 0, sizeof(mouseButtons_));
        motion_[0] = motion_[1] = motion_[2] = 0;
    }

    // A record for the buffer. Mouse motion (`motion`: a relative count of the axis at `offset`)
    // that finds the buffer half full or more adds to the newest record of its axis when only
    // motion came after that one: a busy program's long frame with a moving mouse then keeps room
    // for every press and release, and the counts keep their sums.
    void Push(DWORD offset, DWORD value, Uint32 time, bool motion = false) {
        if (bufferSize_ == 0) return;
        // With a buffer of 16, merging starts once 8 records are waiting; below that each motion
        // keeps its own record and time stamp.
        if (motion && 2 * buffer_.size() >= bufferSize_) {
            // The mouse axes have lower offsets than the buttons, so the walk back from the newest
            // record ends at the first button record and motion never crosses a press. With X+3,
            // press, Y+1, X+2 waiting, a new X+4 turns the last record into X+6.
            for (auto it = buffer_.rbegin(); it != buffer_.rend() && it->dwOfs <= DIMOFS_Z; ++it) {
                if (it->dwOfs != offset) continue;
                // Added as signed numbers, so opposite moves cancel: 5 and -3 leave 2.
                it->dwData = static_cast<DWORD>(static_cast<LONG>(it->dwData) + static_cast<LONG>(value));
                it->dwTimeStamp = time;
                return;
            }
        }
        if (buffer_.size() >= bufferSize_) {
            overflow_ = true;  // the newest data is lost, as DirectInput does
            return;
        }
        buffer_.push_back(DIDEVICEOBJECTDATA{offset, value, time, ++g_sequence, 0});
    }

    // Gives the index for the range arrays, or -1 for a keyboard or mouse, for an axis the
    // joystick lacks, and for a DIPH_DEVICE header, which names no single axis.
    int FindAxis(const DIPROPHEADER& h) const {
        if (kind_ != Kind::Joystick) return -1;
        for (int i = 0; i < axes_; ++i) {
            if (h.dwHow == DIPH_BYOFFSET && h.dwObj == kAxisOffsets[i]) return i;
            // DIDFT_AXIS covers both the absolute and the relative bit, so an id of either type
            // matches.
            if (h.dwHow == DIPH_BYID && DIDFT_GETTYPE(h.dwObj) & DIDFT_AXIS &&
                DIDFT_GETINSTANCE(h.dwObj) == static_cast<DWORD>(i))
                return i;
        }
        return -1;
    }
    bool IsPov(const DIPROPHEADER& h) const {
        for (int i = 0; i < povs_; ++i) {
            if (h.dwHow == DIPH_BYOFFSET && h.dwObj == DIJOFS_POV(i)) return true;
            if (h.dwHow == DIPH_BYID && DIDFT_GETTYPE(h.dwObj) == DIDFT_POV &&
                DIDFT_GETINSTANCE(h.dwObj) == static_cast<DWORD>(i))
                return true;
        }
        return false;
    }

    // Maps SDL's -32768..32767 onto the program's range, rounded to the nearest unit, in 64 bits
    // because the product outgrows 32. For -1000..1000 a raw 0 gives (32768 * 2000 + 32767) /
    // 65535 = 1000, hence 0, and the two ends give exactly -1000 and 1000.
    LONG ScaleAxis(int axis, Sint16 raw) const {
        const int64_t span = int64_t(rangeMax_[axis]) - rangeMin_[axis];
        return static_cast<LONG>(rangeMin_[axis] + ((int64_t(raw) + 32768) * span + 32767) / 65535);
    }
    // Directions are hundredths of a degree, clockwise from up. A centred hat, or a combination
    // that is no direction, gives 0xFFFFFFFF.
    static DWORD PovFromHat(Uint8 hat) {
        switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return 0xFFFFFFFFu;
        }
    }

    std::atomic<ULONG> refs_{1};
    Kind kind_;
    DIDEVICEINSTANCEW info_;
    // Keeps SDL's subsystems up for as long as the device lives, even after the DirectInput object
    // is gone. Members are destroyed after the destructor's body, so the joystick is closed before
    // SDL is quit.
    SdlUse sdl_;
    const DIDATAFORMAT* format_ = nullptr;
    // Until a program chooses otherwise, a device is shared and works in the background, so
    // Acquire does not look at any window.
    DWORD coop_ = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    HWND window_ = nullptr;
    bool acquired_ = false;
    // The acquisition was taken away and the program has not been told yet; cleared by the report,
    // by Acquire and by Unacquire.
    bool lost_ = false;
    // Set when the joystick is removed and never cleared: one that is plugged in again needs a new
    // device object.
    bool unplugged_ = false;
    // 0 means unbuffered: Push stores nothing and GetDeviceData answers DIERR_NOTBUFFERED.
    DWORD bufferSize_ = 0;
    std::deque<DIDEVICEOBJECTDATA> buffer_;
    bool overflow_ = false;
    BYTE keys_[256] = {};
    BYTE mouseButtons_[8] = {};
    // Motion on X, Y and the wheel since the last GetDeviceState, or since the device was dropped.
    LONG motion_[3] = {};
    float wheelRemainder_ = 0;
    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID joystickId_ = -1;
    int axes_ = 0, buttons_ = 0, povs_ = 0;
    // With the default range of 0 to 65535 each SDL step is one unit, and a raw 0 reads as 32768.
    LONG rangeMin_[kJoystickAxes] = {0, 0, 0, 0, 0};
    LONG rangeMax_[kJoystickAxes] = {65535, 65535, 65535, 65535, 65535};
    std::shared_ptr<ForceFeedbackActuator> actuator_;
};

// DirectInput's mouse buttons: left, right, middle, then the extra ones.
int MouseButtonIndex(Uint8 sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    // SDL counts the middle button as 2 and the right one as 3, hence the cases above. From 4 on
    // its numbers are one higher than DirectInput's: 4 gives 3, and 8 gives 7, the last slot of
    // mouseButtons_.
    default: return sdlButton >= 4 && sdlButton <= 8 ? sdlButton - 1 : -1;
    }
}

// Called with g_mutex held. Removal is looked at before the acquired test, so a joystick pulled
// out while idle is also remembered and refused by the next Acquire.
void Device::Deliver(const SDL_Event& e) {
    if (kind_ == Kind::Joystick && e.type == SDL_JOYDEVICEREMOVED && e.jdevice.which == joystickId_) {
        unplugged_ = true;
        if (acquired_) {
            Drop();
            lost_ = true;
        }
        return;
    }
    if (!acquired_) return;
    const Uint32 t = e.common.timestamp;
    switch (kind_) {
    case Kind::Keyboard: {
        if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return;
        const int dik = DikFromScancode(e.key.keysym.scancode);
        if (dik == 0) return;
        const BYTE down = e.type == SDL_KEYDOWN ? 0x80 : 0;
        if (down && e.key.repeat) return;  // DirectInput reports no auto-repeat
        keys_[dik] = down;
        Push(static_cast<DWORD>(dik), down, t);
        return;
    }
    case Kind::Mouse: {
        if (e.type == SDL_MOUSEMOTION) {
            // SDL also makes up mouse events from touches; they are ignored, here and for the
            // buttons.
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            if (e.motion.xrel) {
                // Motion goes two ways: into the sum for GetDeviceState and into the buffer for
                // GetDeviceData. Reading one does not use up the other.
                motion_[0] += e.motion.xrel;
                Push(DIMOFS_X, static_cast<DWORD>(e.motion.xrel), t, true);
            }
            if (e.motion.yrel) {
                motion_[1] += e.motion.yrel;
                Push(DIMOFS_Y, static_cast<DWORD>(e.motion.yrel), t, true);
            }
        } else if (e.type == SDL_MOUSEWHEEL) {
            float notches = e.wheel.preciseY != 0.0f ? e.wheel.preciseY : static_cast<float>(e.wheel.y);
            // With flipped scrolling SDL reports the opposite sign; turning it back keeps the
            // direction of a wheel turn the same under either setting.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            // A notch is 120 units, and the fraction is carried over for wheels that report parts
            // of one. 0.0625 of a notch is 7.5 units: 7 are sent and 0.5 is kept, so the next such
            // event sends 8. The cast cuts toward zero, so backward turns add up the same way.
            wheelRemainder_ += notches * 120.0f;
            const LONG units = static_cast<LONG>(wheelRemainder_);
            wheelRemainder_ -= static_cast<float>(units);
            if (units) {
                motion_[2] += units;
                Push(DIMOFS_Z, static_cast<DWORD>(units), t, true);
            }
        } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
            if (e.button.which == SDL_TOUCH_MOUSEID) return;
            const int b = MouseButtonIndex(e.button.button);
            if (b < 0) return;
            const BYTE down = e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
            mouseButtons_[b] = down;
            Push(DIMOFS_BUTTON0 + static_cast<DWORD>(b), down, t);
        }
        return;
    }
    case Kind::Joystick: {
        // Buttons and hats are buffered; axis positions are obtained through GetDeviceState.
        // Several joysticks may be open at once, so the event's id must be this one's.
        if ((e.type == SDL_JOYBUTTONDOWN || e.type == SDL_JOYBUTTONUP) && e.jbutton.which == joystickId_) {
            if (e.jbutton.button >= buttons_) return;
            Push(DIJOFS_BUTTON(e.jbutton.button), e.type == SDL_JOYBUTTONDOWN ? 0x80 : 0, t);
        } else if (e.type == SDL_JOYHATMOTION && e.jhat.which == joystickId_ && e.jhat.hat < povs_) {
            Push(DIJOFS_POV(e.jhat.hat), PovFromHat(e.jhat.value), t);
        }
        return;
    }
    }
}

// SDL calls this as the event is added, before the program takes it from the queue. It only looks:
// the event stays queued, and SDL ignores the result of a watch.
int FocusWatch(void*, SDL_Event* event) {
    if (event->type != SDL_WINDOWEVENT) return 0;
    const Uint8 what = event->window.event;
    if (what != SDL_WINDOWEVENT_FOCUS_LOST && what != SDL_WINDOWEVENT_FOCUS_GAINED) return 0;
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const bool lost = what == SDL_WINDOWEVENT_FOCUS_LOST;
    // Regaining the focus is merely recorded, for WindowInFront. Devices are not acquired again
    // here; that is left to the program once a read has failed.
    g_focusLost[event->window.windowID] = lost;
    if (lost)
        for (Device* d : g_devices) d->FocusLost(event->window.windowID);
    return 0;
}

void OutsideActivation(bool active) {
    if (!active) return;  // devices are acquired again by their users
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Unlike the loss of focus by one SDL window, this takes away every foreground device that has
    // a window, whichever window that is.
    for (Device* d : g_devices) d->ForegroundLost();
}

// ---------------------------------------------------------------------------------------------

class DirectInput final : public IDirectInput8W {
public:
    bool Ok() const { return sdl_.Ok(); }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // The new device carries one reference, which passes to the caller. It holds none on this
    // object, so either may be released first.
    HRESULT CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICE8W* out, IUnknown* outer) override {
        if (!out) return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (outer) return DIERR_NOAGGREGATION;
        DIDEVICEINSTANCEW info;
        Device* device = nullptr;
        if (instance == GUID_SysKeyboard) {
            FillInstance(GUID_SysKeyboard, GUID_SysKeyboard, DI8DEVTYPE_KEYBOARD, "Keyboard", &info);
            device = new Device(Kind::Keyboard, info);
        } else if (instance == GUID_SysMouse) {
            FillInstance(GUID_SysMouse, GUID_SysMouse, DI8DEVTYPE_MOUSE, "Mouse", &info);
            device = new Device(Kind::Mouse, info);
        } else {
            // Nothing is kept from EnumDevices: the joysticks are listed again and their ids
            // worked out the same way, so an id is found only while its joystick is still present.
            for (const JoystickEntry& j : ListJoysticks()) {
                if (!(j.instance == instance)) continue;
                FillInstance(j.instance, j.product, j.devType, j.name, &info);
                device = new Device(Kind::Joystick, info);
                if (!device->OpenJoystick(j.index)) {
                    device->Release();
                    return DIERR_DEVICENOTREG;
                }
                break;
            }
            if (!device) return DIERR_DEVICENOTREG;
        }
        device->Register();
        *out = device;
        return DI_OK;
    }

    // Lists the keyboard, the mouse and then the joysticks, as far as the class admits them. A
    // callback that stops the listing still leads to DI_OK.
    HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKW callback, void* ref, DWORD flags) override {
        if (!callback || deviceClass > DI8DEVCLASS_GAMECTRL) return DIERR_INVALIDPARAM;
        DIDEVICEINSTANCEW info;
        const bool forceFeedbackOnly = flags & DIEDFL_FORCEFEEDBACK;
        if (!forceFeedbackOnly && (deviceClass == DI8DEVCLASS_ALL || deviceClass == DI8DEVCLASS_KEYBOARD)) {
            FillInstance(GUID_SysKeyboard, GUID_SysKeyboard, DI8DEVTYPE_KEYBOARD, "Keyboard", &info);
            if (callback(&info, ref) == DIENUM_STOP) return DI_OK;
        }
        if (!forceFeedbackOnly && (deviceClass == DI8DEVCLASS_ALL || deviceClass == DI8DEVCLASS_POINTER)) {
            FillInstance(GUID_SysMouse, GUID_SysMouse, DI8DEVTYPE_MOUSE, "Mouse", &info);
            if (callback(&info, ref) == DIENUM_STOP) return DI_OK;
        }
        if (deviceClass != DI8DEVCLASS_ALL && deviceClass != DI8DEVCLASS_GAMECTRL) return DI_OK;
        for (const JoystickEntry& j : ListJoysticks()) {
            if (forceFeedbackOnly) {
                // Whether a joystick can play forces shows only once it is open. The trial
                // actuator is a temporary that is gone at the end of the next statement, before
                // the joystick is closed.
                SDL_Joystick* joystick = SDL_JoystickOpen(j.index);
                const bool haptic = joystick && MakeForceFeedbackActuator(joystick) != nullptr;
                if (joystick) SDL_JoystickClose(joystick);
                if (!haptic) continue;
            }
            FillInstance(j.instance, j.product, j.devType, j.name, &info);
            if (callback(&info, ref) == DIENUM_STOP) break;
        }
        return DI_OK;
    }

private:
    ~DirectInput() override = default;
    std::atomic<ULONG> refs_{1};
    SdlUse sdl_;
};

}  // namespace

// Takes effect with the next call: an exclusive mouse acquired earlier will be let go through the
// new function.
void SetPointerGrabFunction(PointerGrabFunction grab) {
    g_pointerGrab = grab != nullptr ? grab : &SdlRelativeMouseMode;
}

HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFIID iid, void** out, IUnknown* outer) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DIERR_NOAGGREGATION;
    // Only the exact version is accepted; the two errors tell the caller on which side of it the
    // request lies.
    if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (version > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
    if (!(iid == IID_IDirectInput8W)) return DIERR_NOINTERFACE;
    auto* object = new DirectInput();
    // A constructor cannot return an error, so a failed SDL start shows in Ok. Release, not
    // delete, ends the object, as its destructor is private.
    if (!object->Ok()) {
        object->Release();
        return DIERR_NOTINITIALIZED;
    }
    *out = static_cast<IDirectInput8W*>(object);
    return DI_OK;
}
