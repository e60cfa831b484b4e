// Force-feedback effect files (".FFE"), the layout of docs/ffe-format.md: a list of DirectInput
// effects with their type, name and parameters. The writer serves the demo-data tool; the reader
// checks every count, length and size against the bytes that remain and rejects the file on any
// mismatch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dinput/dinput.h"

struct FfeEffect {
    GUID type{};  // GUID_ConstantForce, GUID_Spring, GUID_Sine, ...
    std::string name;  // at most 259 bytes
    DWORD flags = DIEFF_OBJECTOFFSETS | DIEFF_CARTESIAN;
    DWORD duration = INFINITE;  // microseconds
    DWORD samplePeriod = 0;
    DWORD gain = DI_FFNOMINALMAX;
    DWORD triggerButton = DIEB_NOTRIGGER;
    DWORD triggerRepeatInterval = 0;
    DWORD startDelay = 0;
    std::vector<DWORD> axes;  // 1 to 3 axes (DIJOFS_* with DIEFF_OBJECTOFFSETS)
    std::vector<LONG> directions;  // one per axis
    bool hasEnvelope = false;
    DIENVELOPE envelope{};
    // The type-specific structure (DICONSTANTFORCE, DIPERIODIC, DICONDITION...) as its 32-bit
    // fields in order.
    std::vector<uint32_t> typeSpecific;
};

constexpr uint32_t kFfeVersion = 1;
constexpr size_t kFfeMaxEffects = 64;
constexpr size_t kFfeMaxAxes = 3;
constexpr size_t kFfeMaxNameLength = MAX_PATH - 1;
constexpr size_t kFfeMaxTypeSpecificWords = 18;  // a DICONDITION per axis for three axes

// False (with a reason when asked) when the bytes are not a valid effect file.
bool ReadFfe(const uint8_t* data, size_t size, std::vector<FfeEffect>* effects, std::string* error = nullptr);

// The file's bytes. Effects that break the reader's limits are not checked here: write what the
// reader accepts.
std::vector<uint8_t> WriteFfe(const std::vector<FfeEffect>& effects);

// True for the effect types this layer plays: constant force, spring and the periodic ones.
bool IsStandardEffectType(const GUID& type);
// True when a type-specific block of that many bytes suits the type and axis count.
bool TypeSpecificSizeFits(const GUID& type, size_t bytes, size_t axes);
