#include <cstdio>
#include <cstring>
#include <benchmark/benchmark.h>

#include "BenchPairs.hpp"
#include "User/UserCore.hpp"
#include "WavWriter.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "support/MusicEncoder.hpp"
#include "support/TempFolder.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include <vorbis/vorbisfile.h>
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

using namespace Zelk;

namespace
{

inline int16_t ToSample(double value)
{
    value = value < -1.0 ? -1.0 : (value > 1.0 ? 1.0 : value);
    return (int16_t)(value * 32767.0);
}

// A one-second mono tone for the sound-effect channels.
std::vector<int16_t> EffectTone()
{
    std::vector<int16_t> samples(AUDIO_FREQUENCY);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = ToSample(0.5 * std::sin(i * 2.0 * M_PI * 440.0 / AUDIO_FREQUENCY));
    return samples;
}

// Stereo music with enough going on (a moving chord, a pulse, some noise) that the encoder spends real
// bits on it and decoding costs what game music costs.
std::vector<int16_t> MusicSignal(int32 seconds)
{
    const int32 frames = AUDIO_FREQUENCY * seconds;
    std::vector<int16_t> samples((size_t)frames * 2);
    uint32 noise = 0x1234567u;
    for (int32 f = 0; f < frames; ++f) {
        double t       = (double)f / AUDIO_FREQUENCY;
        double vibrato = 0.004 * std::sin(2.0 * M_PI * 5.0 * t);
        double pulse   = 0.6 + 0.4 * std::fabs(std::sin(M_PI * 2.0 * t));
        noise          = noise * 1664525u + 1013904223u;
        double hiss    = ((double)(noise >> 8) / (double)(1u << 24) - 0.5) * 0.06;

        double left = 0.22 * std::sin(2.0 * M_PI * 220.0 * t) + 0.16 * std::sin(2.0 * M_PI * 277.18 * t * (1.0 + vibrato))
                      + 0.12 * std::sin(2.0 * M_PI * 659.26 * t);
        double right = 0.20 * std::sin(2.0 * M_PI * 329.63 * t) + 0.14 * std::sin(2.0 * M_PI * 415.30 * t * (1.0 - vibrato))
                       + 0.10 * std::sin(2.0 * M_PI * 880.0 * t);
        samples[2 * (size_t)f]     = ToSample(left * pulse + hiss);
        samples[2 * (size_t)f + 1] = ToSample(right * pulse - hiss);
    }
    return samples;
}

// The benchmark's game folder, made once per run: "Data/SoundFX/Bench.wav" from the WAV writer and,
// when the real encoder is installed, "Data/Music/Bench.ogg" (ten seconds) and "Data/Music/Minute.ogg"
// (a minute) encoded from WAVs the writer makes.
struct BenchGameData {
    ZelkTest::TempFolder folder{ "audiobench" };
    std::string dir = folder.path;
    bool ready     = false;
    bool haveMusic = false;
    std::vector<uint8_t> minute; // the bytes of Minute.ogg

    BenchGameData()
    {
        ready = WriteBytesToFile(dir + "Data/SoundFX/Bench.wav", MakeWav16(EffectTone()));
        if (!ready || !ZelkTest::ProgramOnPath("oggenc"))
            return;
        haveMusic = Encode("Bench", 10) && Encode("Minute", 60);
        if (!haveMusic)
            return;
        minute    = ZelkTest::ReadFileBytes(dir + "Data/Music/Minute.ogg");
        haveMusic = !minute.empty();
    }

    bool Encode(const std::string &name, int32 seconds)
    {
        WavFormat stereo;
        stereo.channelCount = 2;
        std::string wav     = dir + name + ".wav";
        std::string ogg     = dir + "Data/Music/" + name + ".ogg";
        std::filesystem::create_directories(dir + "Data/Music");
        if (!WriteBytesToFile(wav, MakeWav16(MusicSignal(seconds), stereo)))
            return false;
        std::string command = "oggenc -Q -o '" + ogg + "' '" + wav + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0 && std::filesystem::exists(ogg);
    }
};

BenchGameData &GameData()
{
    static BenchGameData data;
    return data;
}

// The audio side of the engine over the benchmark's game folder, and back to how it was found.
struct AudioBenchEngine {
    char userDirCopy[sizeof(SKU::userFileDir)];
    EngineCore engineCopy = engine;

    bool Start()
    {
        memcpy(userDirCopy, SKU::userFileDir, sizeof(userDirCopy));
        if (!InitStorage())
            return false;
        snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", GameData().dir.c_str());
        memset(sfxList, 0, sizeof(sfxList));
        AudioDeviceBase::InitAudioChannels();
        engine.streamsEnabled = true;
        engine.sfxVolume      = 1.0f;
        engine.streamVolume   = 1.0f;
        memset(engine.focusPausedChannels, 0, sizeof(engine.focusPausedChannels));
        return sfxList[SFX_STREAM_SLOT].buffer != nullptr;
    }

    void Stop()
    {
        AudioDeviceBase::Release();
        for (ChannelInfo &channel : channels) {
            memset(&channel, 0, sizeof(channel));
            channel.soundID = -1;
        }
        memset(sfxList, 0, sizeof(sfxList));
        ReleaseStorage();
        engine = engineCopy;
        memcpy(SKU::userFileDir, userDirCopy, sizeof(userDirCopy));
    }
};

// Both clocks of a measured stretch: the wall clock, and the CPU time of the calling thread (what the
// audio thread itself spends, whatever else the machine is running).
struct BenchClock {
    std::chrono::steady_clock::time_point wallStart = std::chrono::steady_clock::now();
    double cpuStart                                 = ThreadSeconds();

    static double ThreadSeconds()
    {
        timespec now = {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
    }
    double Wall() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count(); }
    double Cpu() const { return ThreadSeconds() - cpuStart; }
};

// One device period (2048 stereo frames) with every channel busy: 8 looping sound effects at normal
// speed, 7 at speeds whose fractions keep the interpolation working, and the music stream, which is
// refilled from its decoder twice per period. "realTimeFraction" is the callback's share of the
// period it fills, in the thread's CPU time: 1.0 would be all of the audio thread's time.
// "wallFraction" is the same share by the wall clock, which also counts time the thread waited for
// a core.
void BM_AudioMixSixteenBusyChannels(benchmark::State &state)
{
    if (!GameData().ready) {
        state.SkipWithError("the benchmark's game folder could not be written");
        return;
    }
    if (!GameData().haveMusic) {
        state.SkipWithError("oggenc (vorbis-tools) is not installed: no music to stream");
        return;
    }

    AudioBenchEngine audio;
    if (!audio.Start()) {
        state.SkipWithError("the audio channels could not be set up");
        audio.Stop();
        return;
    }

    LoadSfxToSlot("Bench.wav", 0, CHANNEL_COUNT, SFX_SCOPE_GLOBAL);
    const float oddSpeeds[] = { 0.73f, 1.37f, 1.91f, 0.59f, 1.13f, 2.27f, 0.87f };
    const int32 effectChannels = 8 + (int32)(sizeof(oddSpeeds) / sizeof(oddSpeeds[0]));
    bool ready                 = sfxList[0].length == (uint64)AUDIO_FREQUENCY;
    for (int32 c = 0; ready && c < effectChannels; ++c) {
        ready       = PlaySfx(0, 1, 0) == c;
        float speed = c < 8 ? 1.0f : oddSpeeds[c - 8];
        SetChannelAttributes((uint8)c, 0.2f + 0.02f * (float)c, -0.9f + 0.12f * (float)c, speed);
    }
    const int32 musicChannel = effectChannels;
    ready = ready && PlayStream("Bench.ogg", (uint32)musicChannel, 0, 1, false) == musicChannel
            && channels[musicChannel].state == CHANNEL_STREAM;
    if (!ready) {
        state.SkipWithError("the sound effects or the music could not be started");
        audio.Stop();
        return;
    }

    std::vector<float> output(AUDIO_SAMPLES * AUDIO_CHANNELS);
    BenchClock clock;
    for (auto _ : state) {
        AudioDeviceBase::ProcessAudioMixing(output.data(), (int32)output.size());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    double cpuSeconds  = clock.Cpu();
    double wallSeconds = clock.Wall();

    int32 busy = 0;
    for (const ChannelInfo &channel : channels)
        busy += channel.state == CHANNEL_SFX || channel.state == CHANNEL_STREAM;

    const double period = (double)AUDIO_SAMPLES / AUDIO_FREQUENCY;
    if (state.iterations()) {
        state.counters["realTimeFraction"] = cpuSeconds / (double)state.iterations() / period;
        state.counters["wallFraction"]     = wallSeconds / (double)state.iterations() / period;
    }
    state.counters["busyChannels"] = busy;
    state.SetItemsProcessed(state.iterations() * AUDIO_SAMPLES);
    audio.Stop();
}
BENCHMARK(BM_AudioMixSixteenBusyChannels)->Unit(benchmark::kMicrosecond);

// Sets up the audio channels of a benchmark that decodes the music; false, the benchmark skipped, when
// there is no music or the channels cannot be set up.
bool StartDecoding(benchmark::State &state, AudioBenchEngine &audio)
{
    if (!GameData().haveMusic) {
        state.SkipWithError("oggenc (vorbis-tools) is not installed: no music to decode");
        return false;
    }
    if (!audio.Start()) {
        state.SkipWithError("the audio channels could not be set up");
        audio.Stop();
        return false;
    }
    return true;
}

// A whole music file through the engine's own path: the file read into the music pool and the
// decoder opened over it (PlayStream, at once), then 2048-float refills until the music ends. "xRealTime" is how many seconds of music one second of the thread's CPU time decodes.
void BM_AudioDecodeWholeVorbisFile(benchmark::State &state)
{
    AudioBenchEngine audio;
    if (!StartDecoding(state, audio))
        return;

    ChannelInfo *music = &channels[0];
    int64 frames       = 0;
    BenchClock clock;
    for (auto _ : state) {
        if (PlayStream("Bench.ogg", 0, 0, 0, false) != 0 || music->state != CHANNEL_STREAM) {
            state.SkipWithError("the music could not be loaded");
            break;
        }
        int64 blocks = 1;
        while (music->state == CHANNEL_STREAM) {
            UpdateStreamBuffer(music);
            ++blocks;
        }
        frames += blocks * (STREAM_BUFFER_SIZE / AUDIO_CHANNELS);
        benchmark::DoNotOptimize(sfxList[SFX_STREAM_SLOT].buffer[0]);
    }
    double seconds = clock.Cpu();

    if (seconds > 0.0)
        state.counters["xRealTime"] = (double)frames / AUDIO_FREQUENCY / seconds;
    state.counters["fileBytes"] = streamBufferSize;
    state.SetItemsProcessed(frames);
    audio.Stop();
}
BENCHMARK(BM_AudioDecodeWholeVorbisFile)->Unit(benchmark::kMillisecond);

// The mixer's cost of a loop near the music's end against the same music played through, as the
// audio thread spends it: a mono file of 1.5 s (66,150 frames) looped at its last frame, 100 frames
// before its end, and at its start (the music played through, looping once every 1.5 s). Every round
// loads each side, mixes two device periods untimed (past the end and the first time round the loop)
// and times the next ten by the thread's CPU clock. "share_<side>" is the callback's median share of
// the periods it fills (1.0: all of a core), "<side>_vs_played" its ratio to the music played
// through; the row's own time is the last-frame loop's ten periods.
void BM_AudioMixLoopNearTheEnd(benchmark::State &state)
{
    AudioBenchEngine audio;
    if (!StartDecoding(state, audio))
        return;
    const std::string name = "Loop.ogg";
    const int32 frames     = 66150;
    static bool encoded    = false;
    if (!encoded) {
        ZelkTest::MusicSignal signal;
        signal.channelCount = 1;
        signal.frames       = frames;
        signal.noise        = 0.1;
        encoded             = WriteBytesToFile(GameData().dir + "Data/Music/" + name, ZelkTest::EncodeMusic(signal, GameData().dir));
    }
    if (!encoded) {
        state.SkipWithError("the looped music could not be encoded");
        audio.Stop();
        return;
    }

    struct Side {
        const char *name;
        uint32 loopPoint;
        std::vector<double> shares;
    };
    Side sides[] = { { "lastFrame", (uint32)frames - 1, {} }, { "nearEnd", (uint32)frames - 100, {} }, { "played", 1, {} } };
    const int32 timedPeriods = 10;
    const double period      = (double)AUDIO_SAMPLES / AUDIO_FREQUENCY;
    std::vector<float> output(AUDIO_SAMPLES * AUDIO_CHANNELS);
    bool failed = false;
    for (auto _ : state) {
        double lastFrameSeconds = 0.0;
        for (Side &side : sides) {
            const uint32 start = side.loopPoint == 1 ? 0 : (uint32)frames - AUDIO_SAMPLES;
            if (PlayStream(name.c_str(), 0, start, side.loopPoint, false) != 0 || channels[0].state != CHANNEL_STREAM) {
                failed = true;
                break;
            }
            for (int32 p = 0; p < 2; ++p) AudioDeviceBase::ProcessAudioMixing(output.data(), (int32)output.size());
            BenchClock clock;
            for (int32 p = 0; p < timedPeriods; ++p) {
                AudioDeviceBase::ProcessAudioMixing(output.data(), (int32)output.size());
                benchmark::DoNotOptimize(output.data());
            }
            const double seconds = clock.Cpu();
            side.shares.push_back(seconds / (timedPeriods * period));
            if (&side == &sides[0])
                lastFrameSeconds = seconds;
        }
        state.SetIterationTime(lastFrameSeconds);
    }
    if (failed)
        state.SkipWithError("the looped music could not be played");
    const double played = ZelkBench::MedianOf(sides[2].shares);
    for (const Side &side : sides) {
        const double share                    = ZelkBench::MedianOf(side.shares);
        state.counters[std::string("share_") + side.name] = share;
        if (&side != &sides[2] && played > 0.0)
            state.counters[std::string(side.name) + "_vs_played"] = share / played;
    }
    audio.Stop();
}
BENCHMARK(BM_AudioMixLoopNearTheEnd)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// The file in memory, as libvorbisfile reads it in the peer below.
struct MemoryMusic {
    const std::vector<uint8_t> *bytes;
    size_t position;
};

size_t ReadMemoryMusic(void *data, size_t size, size_t count, void *source)
{
    MemoryMusic *music = (MemoryMusic *)source;
    size_t items       = size ? (music->bytes->size() - music->position) / size : 0;
    items              = items < count ? items : count;
    memcpy(data, music->bytes->data() + music->position, items * size);
    music->position += items * size;
    return items;
}

int SeekMemoryMusic(void *source, ogg_int64_t offset, int whence)
{
    MemoryMusic *music = (MemoryMusic *)source;
    int64 base         = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? (int64)music->position : (int64)music->bytes->size());
    if (base + offset < 0 || base + offset > (int64)music->bytes->size())
        return -1;
    music->position = (size_t)(base + offset);
    return 0;
}

long TellMemoryMusic(void *source) { return (long)((MemoryMusic *)source)->position; }

// A minute of stereo music decoded into the stream block's form (interleaved floats, halved), one
// batch a whole minute, side by side: the engine (libvorbisfile over the file in the music pool,
// through PlayStream and refills of the block until the music ends), libvorbisfile alone over the
// file in memory (ov_read_float, interleaved and halved here), and stb_vorbis, the decoder the engine
// used before (from memory in a 512 KiB work buffer, as it was opened, reading interleaved stereo).
// The counters give each side's median minute in microseconds, the ratios engine / peer, and each
// side's seconds of music per second of decoding (xRealTime_<side>).
void BM_AudioDecodeMinuteOfStereo(benchmark::State &state)
{
    AudioBenchEngine audio;
    if (!StartDecoding(state, audio))
        return;

    const std::vector<uint8_t> &file = GameData().minute;
    std::vector<float> block(STREAM_BUFFER_SIZE);
    std::vector<char> work(0x80000);
    int64 frames[3] = {};
    bool failed     = false;

    auto engineBatch = [&] {
        ChannelInfo *music = &channels[0];
        if (PlayStream("Minute.ogg", 0, 0, 0, false) != 0 || music->state != CHANNEL_STREAM) {
            failed = true;
            return;
        }
        int64 blocks = 1;
        while (music->state == CHANNEL_STREAM) {
            UpdateStreamBuffer(music);
            ++blocks;
        }
        frames[0] = blocks * (STREAM_BUFFER_SIZE / AUDIO_CHANNELS);
        benchmark::DoNotOptimize(sfxList[SFX_STREAM_SLOT].buffer[0]);
    };
    auto vorbisfileBatch = [&] {
        MemoryMusic source = { &file, 0 };
        OggVorbis_File decoder;
        const ov_callbacks callbacks = { ReadMemoryMusic, SeekMemoryMusic, nullptr, TellMemoryMusic };
        if (ov_open_callbacks(&source, &decoder, nullptr, 0, callbacks) != 0) {
            failed = true;
            return;
        }
        int64 total = 0;
        float **pcm = nullptr;
        int link    = 0;
        long got;
        while ((got = ov_read_float(&decoder, &pcm, STREAM_BUFFER_SIZE / AUDIO_CHANNELS, &link)) > 0) {
            for (long f = 0; f < got; ++f) {
                block[2 * f]     = pcm[0][f] * 0.5f;
                block[2 * f + 1] = pcm[1][f] * 0.5f;
            }
            total += got;
            benchmark::DoNotOptimize(block.data());
        }
        ov_clear(&decoder);
        frames[1] = total;
    };
    auto stbBatch = [&] {
        stb_vorbis_alloc buffer = { work.data(), (int)work.size() };
        int error               = 0;
        stb_vorbis *decoder     = stb_vorbis_open_memory(file.data(), (int)file.size(), &error, &buffer);
        if (!decoder) {
            failed = true;
            return;
        }
        int64 total = 0;
        int got;
        while ((got = stb_vorbis_get_samples_float_interleaved(decoder, AUDIO_CHANNELS, block.data(), STREAM_BUFFER_SIZE)) > 0) {
            for (int32 i = 0; i < got * AUDIO_CHANNELS; ++i) block[i] *= 0.5f;
            total += got;
            benchmark::DoNotOptimize(block.data());
        }
        stb_vorbis_close(decoder);
        frames[2] = total;
    };

    ZelkBench::RunSideBySide(state, { { "engine", engineBatch }, { "libvorbisfile", vorbisfileBatch }, { "stb_vorbis", stbBatch } });
    if (failed)
        state.SkipWithError("the minute of music could not be decoded");
    const char *names[3] = { "engine", "libvorbisfile", "stb_vorbis" };
    for (int32 s = 0; s < 3; ++s) {
        double us = state.counters[std::string(names[s]) + "_us"];
        if (us > 0.0)
            state.counters[std::string("xRealTime_") + names[s]] = (double)frames[s] / AUDIO_FREQUENCY / (us * 1e-6);
    }
    state.counters["fileBytes"] = (double)file.size();
    state.SetItemsProcessed(state.iterations() * frames[0]);
    audio.Stop();
}
BENCHMARK(BM_AudioDecodeMinuteOfStereo)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
