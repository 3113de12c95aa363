// The music stream: the decoder's check of the headers and its opening over the file in the music
// pool, the decoding and the mix down to stereo, the end, and the loop. Each input is played three
// times: from the start looping to sample 5000 (past the end of most seeds), from sample 1500 looping
// to sample 700, and from sample 2000 looping to sample 2499 (the last frame of most seeds, a loop the
// stream keeps), each for a bounded number of refills of the stream block (enough to pass the end of
// the seeds and go round their loops several times), with the positions the video clock and the
// legacy music wrappers read.
//
// The first byte of an input chooses its form: even, the rest is the file as it is; odd, every whole
// page of the rest gets its checksum written again first, so that changed header and packet bytes
// reach the decoder instead of failing the page checksum.
#include "FuzzSupport.hpp"
#include "OggWriter.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "support/MusicEncoder.hpp"

#include <cstring>

using namespace ZelkFuzz;

namespace
{

// Refills of the stream block (1024 frames each) per play.
const int32 refillsPerPlay = 12;

Bytes AsFile(const Bytes &file)
{
    Bytes input(1, 0);
    input.insert(input.end(), file.begin(), file.end());
    return input;
}

Bytes AsPages(const Bytes &file)
{
    Bytes input(1, 1);
    input.insert(input.end(), file.begin(), file.end());
    return input;
}

// The rest of an input of the second form: its whole pages with their checksums written, then
// whatever follows them.
Bytes WithChecksums(const uint8_t *data, size_t size)
{
    Bytes file(data, data + size);
    std::vector<Bytes> pages = SplitOggPages(file);
    size_t whole             = 0;
    for (Bytes &page : pages) {
        SetOggPageChecksum(page);
        whole += page.size();
    }
    Bytes checked = JoinOggPages(pages);
    checked.insert(checked.end(), file.begin() + (long)whole, file.end());
    return checked;
}

void Play(uint32 startPos, uint32 loopPoint)
{
    int32 channel = PlayStream("Fuzz.ogg", 0, startPos, loopPoint, false);
    if (channel < 0)
        return;
    ChannelInfo *music = &channels[channel];
    for (int32 r = 0; r < refillsPerPlay && music->state == CHANNEL_STREAM; ++r) {
        UpdateStreamBuffer(music);
        GetChannelPos((uint32)channel);
        GetVideoStreamPos();
    }
}

} // namespace

// libvorbisfile 1.3.7 loses what it has read of a seekable file's chained streams when its opening
// fails part way through them: a list of serial numbers (8 bytes), and sometimes a stream's headers
// as libvorbis unpacked them. The engine holds nothing it could free there, so the leak checker leaves
// the blocks of both libraries alone (the stacks of libvorbis' blocks end in libvorbis, its frames
// having no frame pointers) and reports every other leak.
extern "C" const char *__lsan_default_suppressions() { return "leak:libvorbisfile.so\nleak:libvorbis.so\n"; }

void ZelkFuzz::SetUpTarget()
{
    engine.streamsEnabled = true;
    engine.streamVolume   = 1.0f;
    // The video clock reads the decoder only while the audio clock flag is set.
    AudioDeviceBase::audioState = 1;
}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    // Without the encoder: a first page that holds a Vorbis identification header and ends there, and
    // noise.
    Bytes firstPage = { 'O', 'g', 'g', 'S', 0, 2 };
    firstPage.resize(26, 0); // granule position, serial number, sequence number, checksum
    firstPage[14] = 1;
    firstPage.push_back(1);  // one segment
    firstPage.push_back(30); // of 30 bytes
    const uint8_t identification[30] = { 1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 2, 0x44, 0xAC, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xB8, 1 };
    firstPage.insert(firstPage.end(), identification, identification + sizeof(identification));
    SetOggPageChecksum(firstPage);
    seeds.Add("identification-only", AsFile(firstPage));
    seeds.Add("noise", AsFile(Noise(600, 57)));
    if (!ZelkTest::ProgramOnPath("oggenc"))
        return;

    // Music of every channel count in the Vorbis order, short and at the lowest quality, so that a
    // play passes its end; one at another rate, and one of two chained streams.
    const std::string scratch = UserFolder();
    for (int32 channelCount = 1; channelCount <= 8; ++channelCount) {
        ZelkTest::MusicSignal signal;
        signal.channelCount = channelCount;
        signal.frames       = 2500;
        Bytes music         = ZelkTest::EncodeMusic(signal, scratch, "-q 0");
        if (music.empty())
            continue;
        seeds.Add("channels-" + std::to_string(channelCount), AsFile(music));
        seeds.Add("channels-" + std::to_string(channelCount) + "-pages", AsPages(music));
    }
    ZelkTest::MusicSignal slow;
    slow.rate = 22050;
    seeds.Add("rate-22050", AsPages(ZelkTest::EncodeMusic(slow, scratch, "-q 0")));

    ZelkTest::MusicSignal first;
    first.frames = 1800;
    ZelkTest::MusicSignal second;
    second.channelCount = 1;
    second.frames       = 2600;
    Bytes firstMusic    = ZelkTest::EncodeMusic(first, scratch, "-q 0 -s 1");
    Bytes secondMusic   = ZelkTest::EncodeMusic(second, scratch, "-q 0 -s 2");
    Bytes chain         = firstMusic;
    chain.insert(chain.end(), secondMusic.begin(), secondMusic.end());
    seeds.Add("chained", AsPages(chain));

    // The two files that broke the decoder the engine used before: a comment longer than the file,
    // and the first stream's last pages after the second's, looped past the first stream's end.
    Bytes commented = ZelkTest::EncodeMusic(first, scratch, "-q 0 -c TITLE=Fuzz");
    seeds.Add("comment-0x80000000", AsFile(WithVorbisCommentLength(commented, 0x80000000u)));
    seeds.Add("comment-0xFFFFF000", AsFile(WithVorbisCommentLength(commented, 0xFFFFF000u)));
    ZelkTest::MusicSignal short6;
    short6.channelCount = 6;
    short6.rate         = 8000;
    short6.frames       = 4000;
    short6.noise        = 0.5;
    seeds.Add("chained-first-end-last",
              AsFile(ChainWithFirstEndLast(ZelkTest::EncodeMusic(short6, scratch, "-q 2 -s 1"), secondMusic, 2)));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    AudioDeviceBase::Release();
    memset(sfxList, 0, sizeof(sfxList));
    ClearAllPools();
    streamBuffer = nullptr;
    AudioDeviceBase::InitAudioChannels();

    if (size && (data[0] & 1))
        WriteGameFile("Data/Music/Fuzz.ogg", WithChecksums(data + 1, size - 1));
    else
        WriteGameFile("Data/Music/Fuzz.ogg", size ? data + 1 : data, size ? size - 1 : 0);

    Play(0, 5000);
    Play(1500, 700);
    Play(2000, 2499);
    for (ChannelInfo &channel : channels) {
        memset(&channel, 0, sizeof(channel));
        channel.soundID = -1;
    }
}
