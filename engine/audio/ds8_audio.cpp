/*
 * Plays sounds through DirectSound by mixing channels in software into one looping 16-bit stereo
 * buffer. A device thread asks the mixer for block after block; the mixer adds up the active
 * channels and takes out the ended ones. Sample data sits in a use-counted cache, where a streamed
 * sound has a ring of its own that a decoding thread refills. One-shot requests go to slot threads
 * that load and start them, and Update later reports and frees the ended ones. The device's lock_
 * guards the cache and the sound lists, the mixer's lock guards channel state, and where locks
 * nest the mixer's is taken last.
 */
#include "engine/audio/ds8_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/logger.h"

namespace {

// A sample times the highest gain is at most 32768 * 65535 = 2147450880 in size, which just fits
// an int32_t, so the products in MixFrames need no wider type.
constexpr int32_t kUnityGain = 65535;
// Below this many free frames a streamed sound's ring is not refilled yet.
constexpr int32_t kMinRefillFrames = 2048;
// The first decode of a whole file grows its buffer in steps of this size, so that a damaged
// length never allocates more than the file really produces.
constexpr size_t kDecodeStep = size_t{1} << 20;

// The comparisons are arranged so that NaN fails the first one and comes out as 0.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Advances a source frame that reached the end of the data by whole loops. False when the
// channel has ended (loop count 1 at the end); a count that never reaches 1 repeats forever.
bool WrapFrame(DS8Channel& ch, int64_t& frame, int32_t frameCount) {
    // With 1000 frames of data, frame 2300 and loop count 5, wraps is 2: the count drops to 3, the
    // frame becomes 300 and the position goes back by 2000.
    const int64_t wraps = frame / frameCount;
    if (ch.loopCount >= 1) {
        if (wraps >= ch.loopCount) return false;
        ch.loopCount -= static_cast<int32_t>(wraps);
    }
    frame -= wraps * frameCount;
    // The position moves back with the frame, so the caller can keep adding offsets counted from
    // the start of its block. It may be negative until the caller adds the whole block's advance.
    ch.position -= static_cast<int32_t>(wraps * frameCount);
    return true;
}

// Adds one channel to the interleaved stereo mix and returns true when the channel has ended. c is
// the rate at which source frames are used up and o the output rate; only their ratio matters.
template <bool kStereo>
bool MixFrames(DS8Channel& ch, int32_t* mix, int32_t frames, int32_t c, int32_t o) {
    const DS8SoundData& d = *ch.data;
    const auto* samples = reinterpret_cast<const int16_t*>(d.samples.data());
    const int32_t n = d.frameCount;
    const int32_t lg = ch.leftGain;
    const int32_t rg = ch.rightGain;
    // At equal rates the position steps frame by frame, with no ratio to work out.
    if (c == o) {
        for (int32_t i = 0; i < frames; ++i) {
            // Tested before the read, because a block may stop exactly at the end of the data and
            // leave the position equal to n for the next call.
            if (ch.position >= n) {
                ch.position = 0;
                // The position is already back at 0 here, so an ended channel starts from the
                // beginning when it is played again.
                if (ch.loopCount == 1) return true;
                if (ch.loopCount != -1) --ch.loopCount;
            }
            if constexpr (kStereo) {
                mix[2 * i] += samples[2 * ch.position] * lg / kUnityGain;
                mix[2 * i + 1] += samples[2 * ch.position + 1] * rg / kUnityGain;
            } else {
                const int32_t s = samples[ch.position];
                mix[2 * i] += s * lg / kUnityGain;
                mix[2 * i + 1] += s * rg / kUnityGain;
            }
            ++ch.position;
        }
        return false;
    }
    const double e = static_cast<double>(c) / o;
    for (int32_t i = 0; i < frames; ++i) {
        // The offset is worked out from i each time, so rounding errors do not add up over the
        // block. Fractions are cut off without interpolation: at 22050 to 44100 the ratio is 0.5,
        // and outputs 0 to 3 read source frames 0, 0, 1, 1.
        const int64_t k = static_cast<int64_t>(e * i);
        int64_t frame = int64_t{ch.position} + k;
        if (frame >= n && !WrapFrame(ch, frame, n)) {
            ch.position = 0;
            return true;
        }
        if constexpr (kStereo) {
            mix[2 * i] += samples[2 * frame] * lg / kUnityGain;
            mix[2 * i + 1] += samples[2 * frame + 1] * rg / kUnityGain;
        } else {
            const int32_t s = samples[frame];
            mix[2 * i] += s * lg / kUnityGain;
            mix[2 * i + 1] += s * rg / kUnityGain;
        }
    }
    // Only whole source frames are carried to the next block. The result can reach or pass n,
    // which the next call wraps before it reads.
    ch.position += static_cast<int32_t>(e * frames);
    return false;
}

// Moves a channel on by the time of a block without touching the mix, so a muted, distant or
// surplus channel keeps its place and still ends when it should. For 441 output frames at a ratio
// of 0.5 it advances 220 source frames.
bool SilentAdvance(DS8Channel& ch, int32_t frames, int32_t c, int32_t o) {
    const int32_t n = ch.data->frameCount;
    int64_t frame =
        int64_t{ch.position} + (c == o ? frames : static_cast<int64_t>(static_cast<double>(c) / o * frames));
    ch.position = static_cast<int32_t>(std::min<int64_t>(frame, std::numeric_limits<int32_t>::max()));
    if (frame >= n && !WrapFrame(ch, frame, n)) {
        ch.position = 0;
        return true;
    }
    // After a wrap the frame lies below n, so it fits the position and replaces what WrapFrame
    // left there.
    ch.position = static_cast<int32_t>(frame);
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Channels and the mixer

void DS8Channel::SetVolumeAndPan(float v, float p) {
    // The volume is kept as given, since the mixer sorts by it; only the gains derived from it are
    // clamped. Once the channel is in the mixer, callers need the mixer's lock.
    volume = v;
    pan = p;
    // Panning lowers the far side and never raises the near one. With volume 0.8 and pan 0.5, left
    // is 0.8 * 0.5 = 0.4 and right stays 0.8, giving 16-bit gains of 26214 and 52428.
    const float left = Clamp01(v * (1.0f - std::max(p, 0.0f)));
    const float right = Clamp01(v * (1.0f + std::min(p, 0.0f)));
    // The scale and the routine depend on the data's format, so this has to run again after data
    // is attached, as InitChannel does.
    const bool sixteen = data && data->sixteenBit;
    const float scale = sixteen ? 65535.0f : 255.0f;
    leftGain = static_cast<int32_t>(left * scale);
    rightGain = static_cast<int32_t>(right * scale);
    // 8-bit data is not mixed: it stays silent and advances.
    if (v > 0.0f && sixteen)
        routine = data->stereo ? DS8Routine::Stereo16 : DS8Routine::Mono16;
    else
        routine = DS8Routine::SilentAdvance;
}

// Does not look for duplicates: a channel added twice would be mixed and advanced twice per block.
// Play tests inMixer under the mixer's lock first.
void DS8Mixer::Add(DS8Channel* channel) {
    channel->inMixer = true;
    active.push_back(channel);
}

// Harmless for a channel that is not in the list, which lets Stop and the sound's destructor call
// it without a test.
void DS8Mixer::Remove(DS8Channel* channel) {
    active.erase(std::remove(active.begin(), active.end(), channel), active.end());
    channel->inMixer = false;
}

// Mixes or silently advances one channel for the current block. True means it has ended and
// MixRegion should take it out, which includes a channel with no data.
bool DS8Mixer::Run(DS8Channel& ch, bool audible) {
    const DS8SoundData* d = ch.data;
    if (!d || d->frameCount <= 0) return true;
    const double rate = ch.ignoreTimeScale ? static_cast<double>(d->sampleRate) * ch.pitch
                                           : static_cast<double>(ch.pitch) * d->sampleRate * timeScale;
    // The upper limit keeps the conversion within int32_t. A rate of zero, below zero or NaN gives
    // 0, which holds the channel where it is.
    const int32_t c = rate > 0.0 ? static_cast<int32_t>(std::min(rate, 2147483647.0)) : 0;
    const int32_t o = outputRate;
    if (!audible || ch.routine == DS8Routine::SilentAdvance) return SilentAdvance(ch, frames, c, o);
    if (ch.routine == DS8Routine::Stereo16) return MixFrames<true>(ch, mix.data(), frames, c, o);
    return MixFrames<false>(ch, mix.data(), frames, c, o);
}

void DS8Mixer::MixRegion(void* region, int32_t bytes) {
    if (!region || bytes <= 0) return;
    vzLock guard(lock);
    const size_t limit = static_cast<size_t>(std::max(maxChannels, 0));
    // The order matters only when there are more channels than voices, so the sort is skipped
    // otherwise. With 40 channels and a limit of 32, the first 32 are heard and the other 8
    // advance silently.
    if (active.size() > limit) {
        // Highest priority first, equal priorities by volume; equal channels keep their order.
        std::stable_sort(active.begin(), active.end(), [](const DS8Channel* a, const DS8Channel* b) {
            if (a->priority != b->priority) return a->priority > b->priority;
            return a->volume > b->volume;
        });
    }
    // An output frame is two 16-bit samples, 4 bytes.
    frames = bytes / 4;
    mix.assign(static_cast<size_t>(frames) * 2, 0);
    // Muting makes no channel audible, yet Run is still called for them, so time goes on and ended
    // channels are still removed.
    const size_t audible = mute ? 0 : std::min(limit, active.size());
    for (size_t i = 0; i < active.size(); ++i)
        if (Run(*active[i], i < audible)) finished.push_back(active[i]);
    // Ended channels are collected first and removed here, because Remove erases from the list
    // that the loop above walks.
    for (DS8Channel* ch : finished) Remove(ch);
    finished.clear();
    auto* out = static_cast<int16_t*>(region);
    // Channels are summed in 32 bits and limited only here, so a loud total flattens at the 16-bit
    // range instead of wrapping to the opposite sign.
    for (size_t i = 0; i < mix.size(); ++i) out[i] = static_cast<int16_t>(std::clamp<int32_t>(mix[i], -32768, 32767));
}

// ---------------------------------------------------------------------------------------------
// Sample data

DS8SoundData* MakeSoundData(vzSoundSource* source, bool streamed) {
    // Builds the sample data from the source, or from silence if the source cannot be played or
    // decodes to nothing. The loop runs at most twice, and the second pass takes the format from
    // the silent source as well.
    vzSilentSource silence;
    vzSoundSource* s = source && source->IsPlayable() ? source : &silence;
    auto* d = new DS8SoundData;
    for (;;) {
        d->sampleRate = static_cast<int32_t>(s->sampleRate);
        d->sixteenBit = s->bitsPerSample == 16;
        d->stereo = s->channels == 2;
        const size_t frameSize = static_cast<size_t>(d->FrameSize());
        if (streamed) {
            // A streamed sound gets an empty ring with room for one second; the decoding thread
            // fills it later.
            d->samples.assign(s->bytesPerSecond, 0);
        } else {
            const size_t total = s->dataSize;
            size_t have = 0;
            d->samples.resize(std::min(total, kDecodeStep));
            while (have < total) {
                // A 2.5 MiB source is read into a buffer of 1, then 2, then 2.5 MiB, each step
                // taken only once the one before is full.
                if (have == d->samples.size()) d->samples.resize(std::min(total, have + kDecodeStep));
                const int32_t want = static_cast<int32_t>(std::min(d->samples.size() - have, kDecodeStep));
                const int32_t got = s->Read(d->samples.data() + have, want);
                if (got <= 0) break;
                // The count is capped at what was asked for, so have cannot run past the buffer.
                have += static_cast<size_t>(std::min(got, want));
            }
            // Trims the buffer to what was really decoded, since GetLength and the frame count are
            // taken from its size.
            d->samples.resize(have);
        }
        // The division drops an incomplete frame at the end, so the mixer does not read past the
        // data.
        d->frameCount = static_cast<int32_t>(d->samples.size() / frameSize);
        if (d->frameCount > 0 || s == &silence) break;
        s = &silence;  // nothing decoded: one second of silence instead
    }
    return d;
}

// ---------------------------------------------------------------------------------------------
// Sounds

DS8Sound::DS8Sound(DS8Audio* owner) : device(owner) {}

DS8Sound::~DS8Sound() {
    {
        // The channel leaves the mixer before its data is let go. The lock is released before the
        // join below, because the decoding thread takes the same lock and could otherwise never
        // finish.
        vzLock guard(device->mixer_.lock);
        device->mixer_.Remove(&channel);
    }
    if (decoder) {
        // The flag is cleared before the event is set, so the woken thread sees it and leaves its
        // loop. That thread deletes the source itself, which leaves only the decoder to free here.
        decoder->run = false;
        decoder->stop.Set();
        decoder->thread->Join();
        decoder->thread->Close();
        delete decoder;
    }
    delete sound3D;
    // Comes after the join, as the decoding thread writes into this data until it ends. The data
    // itself is freed later by ReleaseUnusedEntry or the device's destructor.
    if (channel.data) --channel.data->useCount;
}

void DS8Sound::InitChannel(DS8SoundData* data) {
    // Taken while the caller holds the device's lock_, so ReleaseUnusedEntry cannot free the data
    // between looking it up and counting this use.
    ++data->useCount;
    channel.data = data;
    channel.priority = 0.0f;
    channel.pitch = 1.0f;
    channel.position = 0;
    // Needs channel.data set above, and resets the volume to 1 and the pan to the centre. A volume
    // chosen earlier has to be applied again afterwards, as SlotThread does.
    channel.SetVolumeAndPan(1.0f, 0.0f);
}

void DS8Sound::SetVolume(float v) {
    volume = Clamp01(v);
    effectiveVolume = parent ? volume * parent->GetVolume() : volume;
    // For a 3D sound the channel volume also depends on distance, so effectiveVolume is only
    // stored and Update3D applies it.
    if (sound3D) return;
    vzLock guard(device->mixer_.lock);
    channel.SetVolumeAndPan(effectiveVolume, channel.pan);
}

vzSound* DS8Sound::Clone() {
    vzLock guard(device->lock_);
    auto* copy = new DS8Sound(device);
    // The copy shares the sample data instead of decoding again, and starts with InitChannel's
    // values rather than this sound's current ones.
    copy->InitChannel(channel.data);
    if (sound3D) copy->Enable3D();
    return copy;
}

void DS8Sound::Play(bool loop) {
    // Outside the mixer lock: a streamed source may be decoding under its own lock.
    if (decoder) decoder->source->SetLoopCount(loop ? -1 : 1);
    vzLock guard(device->mixer_.lock);
    // A streamed channel repeats forever because its data is only a ring; whether the file itself
    // repeats was set on the source above.
    channel.loopCount = decoder || loop ? -1 : 1;
    // Already playing: only the loop setting changes, and the position is kept.
    if (channel.inMixer) return;
    // Done before the channel is added, so its first mixed block already has the right gain and
    // pan.
    Update3D();
    device->mixer_.Add(&channel);
}

void DS8Sound::Stop() {
    vzLock guard(device->mixer_.lock);
    // The position is left alone, so a later Play goes on from here.
    device->mixer_.Remove(&channel);
}

void DS8Sound::Rewind() {
    // A streamed sound starts its file over: position 0 in the ring alone would replay what the
    // ring holds and then go on from wherever the decoding had got to.
    if (decoder) {
        SetPosition(0.0f);
        return;
    }
    vzLock guard(device->mixer_.lock);
    channel.position = 0;
}

void DS8Sound::StopAndRewind() {
    Stop();
    Rewind();
}

void DS8Sound::SetPitch(float f) {
    pitch = std::clamp(f, 0.1f, 10.0f);
    // std::clamp passes NaN through, so it is replaced separately.
    if (std::isnan(f)) pitch = 1.0f;
    // A 3D sound receives its pitch from Update3D.
    if (sound3D) return;
    vzLock guard(device->mixer_.lock);
    channel.pitch = pitch;
}

void DS8Sound::SetIgnoreTimeScale(bool ignore) {
    vzLock guard(device->mixer_.lock);
    channel.ignoreTimeScale = ignore;
}

void DS8Sound::SetPriority(float priority) {
    vzLock guard(device->mixer_.lock);
    channel.priority = priority;
}

void DS8Sound::SetPosition(float seconds) {
    DS8SoundData* data = channel.data;
    if (!data) return;
    if (decoder) {
        // The decoding thread reads from the source under this lock, so the seek cannot fall into
        // the middle of a refill. The order, this lock and then the mixer's, is the one
        // DecoderThread uses.
        vzLock refill(decoder->lock);
        decoder->source->Seek(seconds);
        vzLock guard(device->mixer_.lock);
        // While the sound plays, the ring is left as it is, so what it already holds is heard
        // before the new position.
        if (!channel.inMixer) {
            // The ring starts over: a quarter of silence, then the file from the new position.
            channel.position = 0;
            decoder->write = data->frameCount / 4;
            std::memset(data->samples.data(), 0, static_cast<size_t>(decoder->write) * data->FrameSize());
        }
        return;
    }
    // Limited to the data's range. Seeking to the very end is allowed: the next mixed block then
    // wraps or ends the channel.
    const double frame =
        std::clamp(static_cast<double>(data->sampleRate) * seconds, 0.0, static_cast<double>(data->frameCount));
    vzLock guard(device->mixer_.lock);
    channel.position = static_cast<int32_t>(frame);
}

float DS8Sound::GetPosition() {
    // The channel's position only tells a place within the ring, so the source is asked for the
    // place in the file.
    if (decoder) return decoder->source->Tell();
    if (!channel.data || channel.data->sampleRate <= 0) return 0.0f;
    vzLock guard(device->mixer_.lock);
    return static_cast<float>(channel.position) / static_cast<float>(channel.data->sampleRate);
}

float DS8Sound::GetLength() {
    if (decoder) return decoder->source->Length();
    const DS8SoundData* d = channel.data;
    if (!d || d->sampleRate <= 0) return 0.0f;
    // Bytes divided by bytes per second: 176400 bytes of 44100 Hz 16-bit stereo make 1 second.
    return static_cast<float>(d->samples.size()) / (static_cast<float>(d->sampleRate) * d->FrameSize());
}

bool DS8Sound::IsPlaying() {
    vzLock guard(device->mixer_.lock);
    return channel.inMixer;
}

void DS8Sound::Enable3D() {
    if (!sound3D) sound3D = new DS8Sound3D;
}

void DS8Sound::Disable3D() {
    // The channel keeps the last gain and pan that Update3D gave it until volume or pan is set
    // again.
    delete sound3D;
    sound3D = nullptr;
}

void DS8Sound::SetPan(float p) {
    const float pan = std::isnan(p) ? 0.0f : std::clamp(p, -1.0f, 1.0f);
    if (sound3D) return;
    vzLock guard(device->mixer_.lock);
    channel.SetVolumeAndPan(channel.volume, pan);
}

void DS8Sound::Set3DDistances(float minDistance, float maxDistance) {
    if (!sound3D) return;
    sound3D->minDistance = minDistance;
    sound3D->maxDistance = maxDistance;
    // Kept squared so that Update3D can rule out distant sounds without a square root.
    sound3D->maxDistanceSquared = maxDistance * maxDistance;
}

void DS8Sound::Get3DDistances(float& minDistance, float& maxDistance) {
    if (!sound3D) return;
    minDistance = sound3D->minDistance;
    maxDistance = sound3D->maxDistance;
}

void DS8Sound::Set3DPosition(const vzVec3& position) {
    if (sound3D) sound3D->position = position;
}

void DS8Sound::Set3DVelocity(const vzVec3& velocity) {
    if (sound3D) sound3D->velocity = velocity;
}

void DS8Sound::Update3D() {
    // Turns the distance and direction from the listener into channel gain and pan. It writes
    // channel state, so the caller holds the mixer's lock.
    if (!sound3D) return;
    const vzVec3 d = sound3D->position - device->listenerPosition_;
    float gain = 0.0f;
    float pan = 0.0f;
    if (d.LengthSquared() <= sound3D->maxDistanceSquared) {
        const vzMatrix& m = device->listenerOrientation_;
        // The offset projected on the matrix's first column, the sideways axis; divided by the
        // distance below, it gives a pan from -1 to 1.
        const float rx = d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0];
        const float dist = d.Length();
        const float range = sound3D->maxDistance - sound3D->minDistance;
        // Within max distance: full volume up to min (an empty range is all "up to min").
        const float fade = range > 0.0f ? std::clamp((dist - sound3D->minDistance) / range, 0.0f, 1.0f) : 0.0f;
        // With min 10, max 50 and a distance of 20, fade is 10 / 40 = 0.25 and the gain is 0.75 of
        // the effective volume. Beyond max the gain stays 0, which selects the silent routine.
        gain = (1.0f - fade) * effectiveVolume;
        // At the listener's own position there is no direction: centred.
        pan = dist > 0.0f ? std::clamp(rx / dist, -1.0f, 1.0f) : 0.0f;
    }
    channel.SetVolumeAndPan(gain, pan);
    channel.pitch = pitch;
}

// ---------------------------------------------------------------------------------------------
// The device

DS8Audio::DS8Audio() {
    for (DS8PlaybackSlot& slot : slots_) {
        // Set before the thread starts, because SlotThread reads it straight away.
        slot.device = this;
        slot.thread = vzThread::Start(&DS8Audio::SlotThread, &slot, 0.5f);
    }
}

DS8Audio::~DS8Audio() {
    if (Audio() == this) SetAudio(nullptr);
    // The device thread first: it mixes the channels freed below.
    run_ = false;
    if (deviceThread_) {
        deviceThread_->Join();
        deviceThread_->Close();
        deviceThread_ = nullptr;
    }
    if (stream_) {
        stream_->Stop();
        // Init may fall back to the primary buffer as the stream, and then it must be released
        // only once.
        if (stream_ != primary_) stream_->Release();
        stream_ = nullptr;
    }
    if (primary_) primary_->Release();
    primary_ = nullptr;
    if (sound_) sound_->Release();
    sound_ = nullptr;

    for (DS8PlaybackSlot& slot : slots_) {
        // All slots are told to quit before any is joined, so they wind down side by side. lock_
        // is not held yet, since a slot that is still loading needs it to finish.
        slot.quit = true;
        slot.wake.Set();
    }
    for (DS8PlaybackSlot& slot : slots_) {
        slot.thread->Join();
        slot.thread->Close();
        slot.thread = nullptr;
        // A request that was never started.
        delete slot.source;
        delete slot.sound;
        if (slot.owner) slot.owner->sound = nullptr;
    }

    vzLock guard(lock_);
    for (OneShot& shot : oneShots_) {
        if (shot.owner && shot.owner->sound == shot.sound) shot.owner->sound = nullptr;
        delete shot.sound;
    }
    oneShots_.clear();
    // Sounds still loaded end with the device (streamed ones join their decoding threads).
    for (DS8Sound* sound : sounds_) delete sound;
    sounds_.clear();
    // Freed after the sounds, whose destructors still lower useCount in this data.
    for (CacheEntry& entry : cache_) delete entry.data;
    cache_.clear();
}

void DS8Audio::Init(int32_t, HWND window) {
    CoInitialize(nullptr);
    if (FAILED(DirectSoundCreate8(nullptr, &sound_, nullptr))) {
        sound_ = nullptr;
        LogPrint("DS8Audio: Failed initing DirectSound");
        return;
    }
    LogPrintLevel3("DS8Audio: DirectSound inited");
    HWND handle = window;
    if (FAILED(sound_->SetCooperativeLevel(handle, DSSCL_EXCLUSIVE))) {
        LogPrintLevel3("DS8Audio: Failed setting exclusive cooperative level");
        if (FAILED(sound_->SetCooperativeLevel(handle, DSSCL_PRIORITY)))
            LogPrintLevel3("DS8Audio: Failed setting priority cooperative level");
    }

    DSBUFFERDESC desc{};
    desc.dwSize = 36;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (FAILED(sound_->CreateSoundBuffer(&desc, &primary_, nullptr))) {
        primary_ = nullptr;
        LogPrint("DS8Audio: Failed creating primary buffer");
    } else {
        LogPrintLevel3("DS8Audio: Primary buffer created");
    }

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(mixer_.outputRate);
    format.nAvgBytesPerSec = static_cast<DWORD>(mixer_.outputRate) * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    DSCAPS caps{};
    caps.dwSize = sizeof(caps);
    sound_->GetCaps(&caps);
    if (!primary_ || FAILED(primary_->SetFormat(&format))) {
        LogPrint("DS8Audio: Failed configuring primary buffer");
    } else {
        LogPrintLevel3("DS8Audio: Primary buffer configured");
    }
    if (primary_) {
        DSBCAPS bufferCaps{};
        bufferCaps.dwSize = sizeof(bufferCaps);
        primary_->GetCaps(&bufferCaps);
        LogPrintLevel3("DS8Audio: BufferSize = %d", static_cast<int32_t>(bufferCaps.dwBufferBytes));
    }

    DSBUFFERDESC streamDesc{};
    streamDesc.dwSize = 36;
    streamDesc.dwFlags = 0;
    streamDesc.dwBufferBytes = static_cast<DWORD>(streamSize_);
    streamDesc.lpwfxFormat = &format;
    // Without a buffer of its own, the mix goes straight into the primary buffer.
    if (FAILED(sound_->CreateSoundBuffer(&streamDesc, &stream_, nullptr))) stream_ = primary_;
    if (!stream_) return;

    void* region1 = nullptr;
    void* region2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    if (SUCCEEDED(stream_->Lock(0, static_cast<DWORD>(streamSize_), &region1, &bytes1, &region2, &bytes2, 0))) {
        // The buffer is cleared so that silence is heard until the device thread has written its
        // first block.
        if (region1) std::memset(region1, 0, bytes1);
        if (region2) std::memset(region2, 0, bytes2);
        stream_->Unlock(region1, bytes1, region2, bytes2);
    }

    // Set before the thread starts, or Refill could find it false and return at once.
    run_ = true;
    deviceThread_ = vzThread::Start(&DS8Audio::DeviceThread, this, 1.0f);
    stream_->Play(0, 0, DSBPLAY_LOOPING);
}

uint32_t DS8Audio::DeviceThread(vzThread*, void* parameter) {
    static_cast<DS8Audio*>(parameter)->Refill();
    return 0;
}

void DS8Audio::Refill() {
    // A chunk is 10 ms of output, 1764 bytes at 176400 bytes per second. Each pass mixes two
    // chunks, placed four chunks (40 ms) past the write mark to stay ahead of the play cursor.
    const DWORD chunk = static_cast<DWORD>(mixer_.outputBytesPerSecond / 100);
    const DWORD size = static_cast<DWORD>(streamSize_);
    const DWORD half = size / 2;
    // A mark to compare the play cursor with, not the place written to. At 1764 bytes a chunk, the
    // first pass fills bytes 7056 to 10583 and moves the mark to 3528; the next waits until the
    // cursor is past that.
    DWORD write = 0;
    while (run_) {
        DWORD play = 0;
        if (FAILED(stream_->GetCurrentPosition(&play, nullptr))) {
            (primary_ ? primary_ : stream_)->Restore();
            SleepSeconds(0.01f);
            continue;
        }
        // Write once the cursor has passed the last write, or has wrapped past the end.
        if (!((play < half && write > half) || play > write)) {
            SleepSeconds(0.0025f);
            continue;
        }
        void* region1 = nullptr;
        void* region2 = nullptr;
        DWORD bytes1 = 0;
        DWORD bytes2 = 0;
        const DWORD at = (write + 4 * chunk) % size;
        if (FAILED(stream_->Lock(at, 2 * chunk, &region1, &bytes1, &region2, &bytes2, 0))) {
            (primary_ ? primary_ : stream_)->Restore();
            if (FAILED(stream_->Lock(at, 2 * chunk, &region1, &bytes1, &region2, &bytes2, 0))) {
                SleepSeconds(0.01f);
                continue;
            }
        }
        mixer_.MixRegion(region1, static_cast<int32_t>(bytes1));
        // DirectSound returns a second region when the locked span runs past the buffer's end. It
        // is mixed second because the channels advance with each call.
        if (region2 && bytes2) mixer_.MixRegion(region2, static_cast<int32_t>(bytes2));
        stream_->Unlock(region1, bytes1, region2, bytes2);
        write = (write + 2 * chunk) % size;
        SleepSeconds(0.01f);
    }
}

void DS8Audio::SetMaxVoices(int32_t count) {
    vzLock guard(mixer_.lock);
    mixer_.maxChannels = count;
}

void DS8Audio::SetTimeScale(float f) {
    vzLock guard(mixer_.lock);
    mixer_.timeScale = f;
}

void DS8Audio::SetMasterVolume(float v) {
    vzLock guard(mixer_.lock);
    // Only zero has an effect, and it mutes; the number itself is not kept.
    mixer_.mute = v == 0.0f;
}

void DS8Audio::SetListenerPosition(const vzVec3& position) {
    vzLock guard(lock_);
    listenerPosition_ = position;
}

void DS8Audio::SetListenerOrientation(const vzQuat& orientation) {
    vzLock guard(lock_);
    listenerOrientation_.FromQuat(orientation);
}

void DS8Audio::SetListenerVelocity(const vzVec3& velocity) {
    vzLock guard(lock_);
    listenerVelocity_ = velocity;
}

DS8SoundData* DS8Audio::CachedData(const vzString& name, vzSoundSource* source) {
    // The caller holds lock_ and must keep it until InitChannel has counted the use. On a hit the
    // source is not read at all.
    for (CacheEntry& entry : cache_)
        if (entry.name.Equals(name)) return entry.data;
    DS8SoundData* data = MakeSoundData(source, false);
    cache_.push_back({name, data});
    return data;
}

void DS8Audio::ReleaseUnusedEntry() {
    // Frees at most one entry per call and returns, as erase invalidates the iterator. The caller
    // holds lock_.
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->data->useCount != 0) continue;
        delete it->data;
        cache_.erase(it);
        return;
    }
}

vzSound* DS8Audio::CreateSound(vzSoundDesc& desc) {
    const bool streamed = desc.streamed != 0;
    vzSoundSource* source = desc.source;
    const bool playable = source && source->IsPlayable();
    DS8Sound* sound = nullptr;
    {
        vzLock guard(lock_);
        DS8SoundData* data = nullptr;
        // A streamed sound never shares data, because its decoding thread overwrites the ring. Its
        // entry still goes into the cache, so that it is freed like the others.
        if (!streamed)
            for (CacheEntry& entry : cache_)
                if (entry.name.Equals(desc.name)) {
                    data = entry.data;
                    break;
                }
        if (!data) {
            data = MakeSoundData(playable ? source : nullptr, streamed && playable);
            cache_.push_back({desc.name, data});
        }
        sound = new DS8Sound(this);
        sound->InitChannel(data);
        sounds_.push_back(sound);
    }
    if (streamed) {
        // The streamed sound owns its source from here on.
        desc.source = nullptr;
        if (playable) {
            auto* decoder = new DS8StreamDecoder;
            decoder->sound = sound;
            decoder->source = source;
            // Writing starts a quarter of the ring ahead of the read position, which gives the
            // thread time to decode while that silence plays.
            decoder->write = sound->channel.data->frameCount / 4;
            sound->decoder = decoder;
            decoder->thread = vzThread::Start(&DS8Audio::DecoderThread, decoder, 0.75f);
        } else {
            delete source;  // it could not be played: the sound keeps its second of silence
        }
    }
    if (desc.is3D) sound->Enable3D();
    return sound;
}

uint32_t DS8Audio::DecoderThread(vzThread*, void* parameter) {
    auto* decoder = static_cast<DS8StreamDecoder*>(parameter);
    DS8Sound* sound = decoder->sound;
    DS8Mixer& mixer = sound->device->mixer_;
    DS8SoundData* data = sound->channel.data;
    const int32_t frameCount = data->frameCount;
    const int32_t frameSize = data->FrameSize();
    // As large as the whole ring, so any span fits.
    decoder->scratch.resize(data->samples.size());
    while (decoder->run) {
        {
            vzLock refill(decoder->lock);
            for (int round = 0; round < 4 && decoder->run; ++round) {
                int32_t read = 0;
                int32_t write = 0;
                bool playing = false;
                {
                    // Only the positions are read under the mixer's lock. Decoding runs without
                    // it, so a slow read does not hold up the mixing of other sounds.
                    vzLock guard(mixer.lock);
                    // The mixer may leave the position at or past the end until its next block,
                    // hence the remainder.
                    read = sound->channel.position % frameCount;
                    write = decoder->write;
                    playing = sound->channel.inMixer;
                }
                int32_t span = 0;
                // Fills up to the ring's end first and the part before the reader in a later
                // round. With 44100 frames, read 0 and write 11025, the span is 33075 and write
                // becomes 0; read then equals write, which counts as full.
                if (read < write) {
                    span = frameCount - write;
                } else {
                    span = read - write;
                    if (span <= kMinRefillFrames) break;
                }
                const int32_t bytes = span * frameSize;
                const int32_t got = decoder->source->Read(decoder->scratch.data(), bytes);
                // A negative result leaves this at 0: nothing is copied, write stays where it is
                // and the same span is tried again.
                int32_t frames = 0;
                if (got > 0) {
                    frames = std::min(got, bytes) / frameSize;
                } else if (got == 0) {
                    // The file has ended. Before Play the loop count may still change: wait.
                    // Playing, the span gets silence rather than what it held before.
                    if (!playing) break;
                    std::memset(decoder->scratch.data(), 0, static_cast<size_t>(bytes));
                    frames = span;
                }
                vzLock guard(mixer.lock);
                std::memcpy(data->samples.data() + static_cast<size_t>(write) * frameSize, decoder->scratch.data(),
                            static_cast<size_t>(frames) * frameSize);
                decoder->write = (write + frames) % frameCount;
            }
        }
        bool playing = false;
        {
            vzLock guard(mixer.lock);
            playing = sound->channel.inMixer;
        }
        // Waits briefly while playing and longer while idle; the sound's destructor sets the event
        // to end the wait early.
        decoder->stop.WaitFor(playing ? 1 : 100);
    }
    delete decoder->source;
    decoder->source = nullptr;
    return 0;
}

void DS8Audio::DestroySound(vzSound* sound) {
    if (!sound) return;
    // Held across the delete, which may join a decoding thread. That works because DecoderThread
    // never takes lock_.
    vzLock guard(lock_);
    sounds_.erase(std::remove(sounds_.begin(), sounds_.end(), sound), sounds_.end());
    delete sound;
    ReleaseUnusedEntry();
}

void DS8Audio::PlayOneShot(vzSoundDesc& desc, float volume, vzSoundOwner* owner, const vzVec3* position,
                           float minDistance, float maxDistance) {
    // The request owns the source from here on, whatever the descriptor's flag says.
    vzSoundSource* source = desc.source;
    desc.source = nullptr;
    if (!source) return;
    vzLock guard(lock_);
    DS8PlaybackSlot* slot = nullptr;
    for (DS8PlaybackSlot& s : slots_)
        if (s.idle) {
            slot = &s;
            break;
        }
    if (!slot) {
        delete source;  // every slot is busy: the request is dropped
        return;
    }
    // The sound has no data yet. The slot thread decodes and attaches it, so the caller does not
    // wait for the decoding.
    auto* sound = new DS8Sound(this);
    sound->effectiveVolume = volume;
    if (position) {
        sound->Enable3D();
        sound->Set3DPosition(*position);
        sound->Set3DDistances(minDistance, maxDistance);
    }
    slot->sound = sound;
    slot->source = source;
    slot->owner = owner;
    if (owner) owner->sound = sound;
    // Slots are claimed under lock_, so two callers cannot take the same one. The request is
    // complete before the wake-up below.
    slot->idle = false;
    slot->wake.Set();
}

void DS8Audio::Play2D(vzSoundDesc& desc, float volume, vzSoundOwner* owner) {
    PlayOneShot(desc, volume, owner, nullptr, 0.0f, 0.0f);
}

void DS8Audio::Play3D(vzSoundDesc& desc, const vzVec3& position, float minDistance, float maxDistance, float volume,
                      vzSoundOwner* owner) {
    PlayOneShot(desc, volume, owner, &position, minDistance, maxDistance);
}

uint32_t DS8Audio::SlotThread(vzThread*, void* parameter) {
    auto* slot = static_cast<DS8PlaybackSlot*>(parameter);
    DS8Audio* device = slot->device;
    for (;;) {
        slot->idle = true;
        slot->wake.Wait();
        if (slot->quit) break;
        // Held from here until the one-shot is listed, so Update cannot meet a sound that is only
        // half set up.
        vzLock guard(device->lock_);
        DS8Sound* sound = slot->sound;
        vzSoundSource* source = slot->source;
        if (!sound || !source) continue;
        // Looked up by the source's name, which is why the source is deleted only afterwards.
        DS8SoundData* data = device->CachedData(source->name, source);
        delete source;
        slot->source = nullptr;
        slot->sound = nullptr;
        sound->InitChannel(data);
        {
            vzLock mixing(device->mixer_.lock);
            // InitChannel has just reset the volume to 1, so the requested one is put back. For a
            // 3D sound, Play then works out gain and pan from the position.
            sound->channel.SetVolumeAndPan(sound->effectiveVolume, sound->channel.pan);
        }
        sound->Play(false);
        device->oneShots_.push_back({sound, slot->owner});
        // The owner is now held by the list entry alone.
        slot->owner = nullptr;
    }
    return 0;
}

void DS8Audio::ForgetOwner(vzSoundOwner* owner) {
    if (!owner) return;
    // The sounds play on; they just no longer touch or call the owner, which may then be
    // destroyed.
    vzLock guard(lock_);
    for (OneShot& shot : oneShots_)
        if (shot.owner == owner) shot.owner = nullptr;
    // A request not started yet reports to nobody either.
    for (DS8PlaybackSlot& slot : slots_)
        if (slot.owner == owner) slot.owner = nullptr;
}

void DS8Audio::Update(float) {
    vzLock guard(lock_);
    std::vector<OneShot>::iterator ended = oneShots_.end();
    {
        vzLock mixing(mixer_.lock);
        // One-shots are not in sounds_, so they keep the gain and pan worked out when they
        // started.
        for (DS8Sound* sound : sounds_)
            if (sound->sound3D && sound->channel.inMixer) sound->Update3D();
        ended = std::find_if(oneShots_.begin(), oneShots_.end(),
                             [](const OneShot& shot) { return !shot.sound->channel.inMixer; });
    }
    if (ended == oneShots_.end()) return;
    // At most one ended sound is handled per call, so three that end together take three updates.
    // The entry is copied because erase invalidates the iterator.
    const OneShot shot = *ended;
    oneShots_.erase(ended);
    if (shot.owner) {
        // The owner may have started another sound since, and that newer pointer must stay.
        if (shot.owner->sound == shot.sound) shot.owner->sound = nullptr;
        // Called with lock_ held but the mixer's lock released, after the entry has left the list
        // and before the sound is deleted.
        shot.owner->OnSoundEnd();
    }
    delete shot.sound;
    ReleaseUnusedEntry();
}

size_t DS8Audio::CacheCount() {
    vzLock guard(lock_);
    return cache_.size();
}

size_t DS8Audio::OneShotCount() {
    vzLock guard(lock_);
    return oneShots_.size();
}

vzAudio* CreateDS8Audio() { return new DS8Audio; }
