// vintaro-render run as a separate program: its bad-input cases and what its options do.

#include "HostTestSupport.h"

#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <string>

using namespace HostTest;

namespace
{
// Kept as a double because the test signal, the WAV writer and the AIFF writer take the rate as
// one; sample counts and header fields cast it to int where they need it.
constexpr double rate = 48000.0;
// Length of in.wav, so the signal is 48000 frames per channel; the comparisons further down take
// their length from the buffer, not from this constant.
constexpr int seconds = 1;

/** A scratch folder holding the stereo test signal as "in.wav". */
struct RenderFixture : ::testing::Test
{
    // A failed ASSERT here makes GoogleTest skip the test body, so no test runs without its input
    // file. The signal also stays in memory, because the bypass test compares rendered audio with
    // it sample for sample.
    void SetUp() override
    {
        signal = makeTestSignal (2, (int) rate * seconds, rate);
        ASSERT_TRUE (writeWav (input, signal, rate));
    }

    // Takes the arguments by value, so putting the program path in front changes this copy and not
    // the caller's list. A non-zero exit is no failure at this level; each test judges the result
    // itself.
    ProcessResult render (juce::StringArray args) const
    {
        args.insert (0, renderPath());
        return run (args);
    }

    // Must stay above input: members are initialised in the order they are declared, and input's
    // initialiser already uses the folder.
    ScratchFolder scratch;
    juce::File input = scratch / "in.wav";
    juce::AudioBuffer<float> signal;
};

// Every bad input: a one-line message naming the fault, a non-zero exit, and nothing new left
// in the folder (neither OUT nor a temporary file).
struct BadInput
{
    // Also becomes part of the GoogleTest name once the characters GoogleTest refuses are replaced
    // or dropped, so two names must still differ after that.
    const char* name;
    // May be null when in.wav is all the case needs. It runs before the folder is recorded, so
    // what it plants counts as already there. A failed ASSERT inside it leaves just this function:
    // the test is marked failed but goes on.
    std::function<void (const ScratchFolder&)> prepare;   ///< files the case needs besides in.wav
    // The "@" counts only as the first character of an argument; others, such as "/dev/zero" or
    // "CompThr=nan", are passed as they stand.
    juce::StringArray args;                               ///< "@name" names a file in the scratch folder
    // Matched as a part of the output, so a case can leave out the path or the tail of the
    // message.
    const char* message;
};

// Names the case in failure messages instead of its bytes.
void PrintTo (const BadInput& c, std::ostream* os) { *os << c.name; }

/** A 44-byte header of a stereo WAV file whose data chunk declares this many bytes. */
juce::MemoryBlock wavHeader (juce::uint32 dataBytes, short bits = 16)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size covers what follows its own 8 bytes: 4 for "WAVE", 24 for the format chunk and
    // 8 for the data chunk's header make 36, plus the data. The sum is unsigned, so 0xffffffff
    // data bytes give 35 here, while the data chunk's own field keeps the full value.
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    // Size of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    out.writeInt (16);
    out.writeShort (1);                    // PCM
    out.writeShort (2);                    // channels
    out.writeInt ((int) rate);
    // Two channels of bits / 8 bytes each make bits / 4 bytes per frame: 4 for 16 bits, hence
    // 192000 bytes per second, and 3 for 12 bits, hence 144000.
    out.writeInt ((int) rate * bits / 4);  // bytes per second
    out.writeShort ((short) (bits / 4));   // bytes per frame
    out.writeShort (bits);
    out.write ("data", 4);
    // Declares the length without writing any samples; a case adds as many bytes as it wants, or
    // none, to make the file disagree with its header.
    out.writeInt ((int) dataBytes);
    return out.getMemoryBlock();
}

/** A 16-bit stereo AIFF file of 4,800 frames, cut to half its length. */
void writeCutAiff (const juce::File& file)
{
    {
        // The inner scope destroys the writer, which completes and closes the file, before the
        // size is read and the file cut below.
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatWriter> writer (aiff.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The writer owns the stream once it has been created, so the pointer is let go after the
        // null check. Releasing it earlier would leak the stream when no writer comes back; not
        // releasing it would delete it twice.
        stream.release();
        const auto audio = makeTestSignal (2, 4800, rate);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }
    // The header takes 54 bytes (12 for FORM, 26 for COMM, 16 for the start of SSND) and the
    // samples 4800 * 4 = 19200, together 19254. Half is 9627; less the header that leaves 9573
    // bytes, or 2393 whole frames of 4 bytes, the number the "AIFF cut short" case expects.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), file.getSize() / 2), 0);
}

/** Starts vintaro-render with arguments passed byte for byte (the test runner's own helper takes
    text, which cannot hold every byte sequence), its output going to a log file if one is given. */
pid_t startRender (const std::vector<std::string>& args, const juce::File& log = {})
{
    // Owns the bytes that argv points into, so it must be complete before the pointers are taken
    // and must outlive the spawn call.
    std::vector<std::string> all { renderPath() };
    all.insert (all.end(), args.begin(), args.end());
    std::vector<char*> argv;

    for (auto& a : all)
        argv.push_back (a.data());

    // posix_spawn finds the end of the argument list by this null pointer.
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);

    // Without a log file there are no file actions, and the child writes to the test runner's own
    // output.
    if (log != juce::File())
    {
        posix_spawn_file_actions_addopen (&actions, 1, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Standard error becomes a copy of standard output, so it has to follow the open above.
        // Both then share one file position, and messages from either land in the log without
        // overwriting each other.
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    }

    pid_t child = -1;
    // posix_spawn returns an error number instead of setting errno, and leaves the child's ID
    // unspecified on failure; hence the explicit -1 for callers to check. On success the call
    // returns while the child runs, and the caller must collect it with waitpid.
    const auto started = ::posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    return started == 0 ? child : -1;
}

/** An AIFF file whose common chunk declares 4,800 frames of 0-bit stereo samples, and that has
    no sound data chunk. */
juce::MemoryBlock zeroBitAiff()
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    // The FORM size counts "AIFF" (4), the common chunk's header (8) and its body (18), so the
    // container is consistent and ends right after the common chunk.
    out.writeIntBigEndian (4 + 8 + 18);
    out.write ("AIFFCOMM", 8);
    // Body of the common chunk: 2 bytes of channels, 4 of frames, 2 of bits and 10 of sample rate.
    // AIFF stores its numbers with the high byte first, unlike the WAV header above.
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (2);           // channels
    out.writeIntBigEndian (4800);          // frames
    out.writeShortBigEndian (0);           // bits
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    out.write ("\x40\x0e\xbb\x80\0\0\0\0\0\0", 10);   // 48000 as an 80-bit float
    return out.getMemoryBlock();
}

// Has the signature of BadInput::prepare, so a case can name it directly. The planted text is no
// audio, so a render that replaces it, even partly, shows up when the folder's content is
// compared.
void writeOlderOutput (const ScratchFolder& s)
{
    ASSERT_TRUE ((s / "out.wav").replaceWithText ("older render"));
}

// 4,800 frames at 24 bits, a depth the tool reads, so in the mono and six-channel cases the
// channel count is what gets refused.
void writeChannels (const juce::File& file, int channels)
{
    ASSERT_TRUE (writeWav (file, makeTestSignal (channels, 4800, rate), rate, 24));
}

/** Writes a state block, as the plug-in's saved states are laid out, around any text; the
    length field is the text's length, and the zero byte follows unless left out. */
void writeStateBlock (const juce::File& file, const std::string& text, bool closingZero = true)
{
    juce::MemoryOutputStream out;
    // The frame is 4 bytes of tag, 4 of length and 1 closing zero, so a block is 9 bytes longer
    // than its text.
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    // Leaving the zero out lets the file end exactly with the text. The "ending inside a
    // character" case uses this: its last byte, 0xc3, opens a two-byte UTF-8 character whose
    // second byte never comes.
    if (closingZero)
        out.writeByte (0);
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

/** A state whose root holds elements nested `depth` levels in all, closed or left open. */
std::string nestedState (int depth, bool closed = true)
{
    std::string text;
    // The root counts as the first level, so depth 1 gives "<OK></OK>" and depth 2 gives
    // "<OK><a></a></OK>".
    for (int i = 0; i < depth; ++i)
        text += i == 0 ? "<OK>" : "<a>";
    // Closes from the innermost element outwards; with closed false the loop never starts. The
    // 200,000-level case relies on that for its size: the opening tags take 4 + 199,999 * 3 =
    // 600,001 bytes, under the 1 MiB limit, whereas closing tags would bring it to 1,400,002 and
    // the file would be refused for its size instead of its depth.
    for (int i = depth - 1; i >= 0 && closed; --i)
        text += i == 0 ? "</OK>" : "</a>";
    return text;
}

// GoogleTest calls this while registering the tests, before any fixture or scratch folder exists.
// That is why files are described by a function to run later and paths by "@name".
std::vector<BadInput> badInputs()
{
    // Each case should have one fault, or the program may report another one first. For example,
    // the header case declares 4800 * 4 = 19200 bytes, which is 4,800 frames, and stops after 44.
    // The oversized state is a well-formed one followed by 1 MiB of spaces. /dev/zero never ends
    // and opening a FIFO waits for a writer, so a program that simply read them would hang the
    // test. /proc takes no new files even from root, unlike a folder with restricted permissions.
    std::vector<BadInput> cases {
        { "missing input", nullptr, { "@nothere.wav", "@out.wav" }, "no such file" },
        { "input is a folder", [] (auto& s) { (s / "folder.wav").createDirectory(); }, { "@folder.wav", "@out.wav" }, "it is a folder" },
        { "text file named .wav", [] (auto& s) { (s / "text.wav").replaceWithText ("not audio at all\n"); },
          { "@text.wav", "@out.wav" }, "is not an audio file this tool reads" },
        { "empty file", [] (auto& s) { (s / "empty.wav").create(); }, { "@empty.wav", "@out.wav" }, "is not an audio file this tool reads" },
        { "cut WAV header", [] (auto& s) { (s / "cut.wav").replaceWithData ("RIFF\x24\0\0\0WAVEfmt ", 16); },
          { "@cut.wav", "@out.wav" }, "is not an audio file this tool reads" },
        { "header declaring 4,800 frames and holding none", [] (auto& s) { ASSERT_TRUE ((s / "header.wav").replaceWithData (wavHeader (4800 * 4).getData(), 44)); },
          { "@header.wav", "@out.wav" }, "declares 4800 frames but holds only 0" },
        { "38 KB file declaring 4 GB", [] (auto& s)
          {
              // The largest length the field can hold: 4294967295 / 4 gives the 1073741823 whole
              // frames in the message.
              auto bytes = wavHeader (0xffffffffu);
              // Grows the block with zeros, which read as silence. 38912 bytes less the 44 of the
              // header are 38868, or 9717 frames of 4 bytes.
              bytes.setSize (38 * 1024, true);
              ASSERT_TRUE ((s / "big.wav").replaceWithData (bytes.getData(), bytes.getSize()));
          },
          { "@big.wav", "@out.wav" }, "declares 1073741823 frames but holds only 9717" },
        { "12-bit WAV", [] (auto& s)
          {
              // Two 12-bit samples packed into 3 bytes per frame. The declared length and the
              // bytes present agree, 14400 in both, so the sample size is the one thing left to
              // refuse.
              auto bytes = wavHeader (4800 * 3, 12);
              bytes.setSize (44 + 4800 * 3, true);
              ASSERT_TRUE ((s / "odd.wav").replaceWithData (bytes.getData(), bytes.getSize()));
          },
          { "@odd.wav", "@out.wav" }, "has 12-bit samples: this tool reads 8, 16, 24 and 32 bits" },
        { "0-bit AIFF without sound data", [] (auto& s) { ASSERT_TRUE ((s / "zero.aiff").replaceWithData (zeroBitAiff().getData(), zeroBitAiff().getSize())); },
          { "@zero.aiff", "@out.wav" }, "has 0-bit samples" },
        { "AIFF cut short", [] (auto& s) { writeCutAiff (s / "cut.aiff"); }, { "@cut.aiff", "@out.wav" }, "declares 4800 frames but holds only 2393" },
        { "mono file", [] (auto& s) { writeChannels (s / "mono.wav", 1); }, { "@mono.wav", "@out.wav" }, "has 1 channel: the plug-in is stereo only" },
        { "six-channel file", [] (auto& s) { writeChannels (s / "six.wav", 6); }, { "@six.wav", "@out.wav" }, "has 6 channels: the plug-in is stereo only" },
        { "unknown parameter ID", nullptr, { "@in.wav", "@out.wav", "--set", "NoSuchParam=0.5" }, "unknown parameter ID 'NoSuchParam'" },
        { "unknown parameter ID by text", nullptr, { "@in.wav", "@out.wav", "--set-text", "compthr=-24" }, "unknown parameter ID 'compthr'" },
        { "unknown program name", nullptr, { "@in.wav", "@out.wav", "--program", "NoSuchProgram" }, "unknown program 'NoSuchProgram'" },
        { "program index past the end", nullptr, { "@in.wav", "@out.wav", "--program", "999" }, "unknown program '999'" },
        { "value above 1", nullptr, { "@in.wav", "@out.wav", "--set", "CompThr=1.5" }, "must be a number from 0 to 1, got '1.5'" },
        { "value below 0", nullptr, { "@in.wav", "@out.wav", "--set", "CompThr=-0.01" }, "must be a number from 0 to 1, got '-0.01'" },
        { "value not a number", nullptr, { "@in.wav", "@out.wav", "--set", "CompThr=loud" }, "must be a number from 0 to 1, got 'loud'" },
        { "value NaN", nullptr, { "@in.wav", "@out.wav", "--set", "CompThr=nan" }, "must be a number from 0 to 1, got 'nan'" },
        { "choice text that names no choice", nullptr, { "@in.wav", "@out.wav", "--set-text", "Power=maybe" },
          "text for parameter 'Power' must be one of 'Off', 'On' (in any letter case), got 'maybe'" },
        { "number text that is no number", nullptr, { "@in.wav", "@out.wav", "--set-text", "Thresh=abc" },
          "text for parameter 'Thresh' must begin with a number, as in '-60.0' to '0.00', got 'abc'" },
        { "number text NaN", nullptr, { "@in.wav", "@out.wav", "--set-text", "CompThr=nan" }, "must begin with a number" },
        { "number text with the unit first", nullptr, { "@in.wav", "@out.wav", "--set-text", "CompThr=dB -24" }, "must begin with a number" },
        { "OUT is IN", nullptr, { "@in.wav", "@in.wav" }, "OUT names the same file as IN" },
        { "OUT is IN spelt otherwise", [] (auto& s) { (s / "sub").createDirectory(); }, { "@in.wav", "@sub/../in.wav" }, "OUT names the same file as IN" },
        { "OUT is a link to IN", [] (auto& s) { (s / "in.wav").createSymbolicLink (s / "link.wav", true); },
          { "@in.wav", "@link.wav" }, "OUT names the same file as IN" },
        { "OUT in a missing folder", nullptr, { "@in.wav", "@nofolder/out.wav" }, "its folder does not exist" },
        { "state file is a folder, older OUT", [] (auto& s) { writeOlderOutput (s); (s / "state").createDirectory(); },
          { "@in.wav", "@out.wav", "--state-out", "@state" }, "cannot write state file" },
        { "state file cannot be created, older OUT", writeOlderOutput,
          { "@in.wav", "@out.wav", "--state-out", "/proc/vintaro-state.bin" }, "cannot write state file '/proc/vintaro-state.bin'" },
        { "missing state file", nullptr, { "@in.wav", "@out.wav", "--state-in", "@nostate.bin" }, "cannot read state file" },
        { "state file that is no state", [] (auto& s) { (s / "bad.bin").replaceWithText ("VC2!garbage"); },
          { "@in.wav", "@out.wav", "--state-in", "@bad.bin" }, "is not a saved plug-in state" },
        // State files: read only as regular files of at most 1 MiB, through the plug-in's own
        // reader, and refused when the plug-in would ignore them.
        { "state file nested 200000 deep", [] (auto& s) { writeStateBlock (s / "deep.bin", nestedState (200000, false)); },
          { "@in.wav", "@out.wav", "--state-in", "@deep.bin" }, "is not a saved plug-in state" },
        { "state file with an instruction inside an element", [] (auto& s) { writeStateBlock (s / "pi.bin", "<OK><?a?>text</OK>"); },
          { "@in.wav", "@out.wav", "--state-in", "@pi.bin" }, "is not a saved plug-in state" },
        { "state file ending inside a character", [] (auto& s) { writeStateBlock (s / "cut.bin", "<OK>\xc3", false); },
          { "@in.wav", "@out.wav", "--state-in", "@cut.bin" }, "is not a saved plug-in state" },
        { "state file /dev/zero", nullptr, { "@in.wav", "@out.wav", "--state-in", "/dev/zero" }, "not a regular file" },
        { "state file a FIFO", [] (auto& s) { ASSERT_EQ (::mkfifo ((s / "fifo.bin").getFullPathName().toRawUTF8(), 0600), 0); },
          { "@in.wav", "@out.wav", "--state-in", "@fifo.bin" }, "not a regular file" },
        { "state file a folder", [] (auto& s) { (s / "folder.bin").createDirectory(); },
          { "@in.wav", "@out.wav", "--state-in", "@folder.bin" }, "it is a folder" },
        { "state file over 1 MiB", [] (auto& s) { writeStateBlock (s / "big.bin", nestedState (2) + std::string (1 << 20, ' ')); },
          { "@in.wav", "@out.wav", "--state-in", "@big.bin" }, "is larger than 1 MiB" },
        { "state file with a wrong root", [] (auto& s) { writeStateBlock (s / "root.bin", "<State><PARAM id=\"Power\" value=\"0\"/></State>"); },
          { "@in.wav", "@out.wav", "--state-in", "@root.bin" }, "is not a saved plug-in state that the plug-in takes" },
        { "state file nested 17 deep", [] (auto& s) { writeStateBlock (s / "deep17.bin", nestedState (17)); },
          { "@in.wav", "@out.wav", "--state-in", "@deep17.bin" }, "is not a saved plug-in state that the plug-in takes" },
        { "state file with a document type", [] (auto& s) { writeStateBlock (s / "doctype.bin", "<!DOCTYPE OK><OK><PARAM id=\"Power\" value=\"0\"/></OK>"); },
          { "@in.wav", "@out.wav", "--state-in", "@doctype.bin" }, "is not a saved plug-in state that the plug-in takes" },
        { "OUT is the state file", [] (auto& s) { writeStateBlock (s / "state.bin", nestedState (1)); },
          { "@in.wav", "@state.bin", "--state-in", "@state.bin" }, "OUT names the same file as --state-in" },
        { "block size 0", nullptr, { "@in.wav", "@out.wav", "--block", "0" }, "--block needs a whole number from 1 to 65536" },
        { "block size not a number", nullptr, { "@in.wav", "@out.wav", "--block", "many" }, "--block needs a whole number" },
        { "option without its value", nullptr, { "@in.wav", "@out.wav", "--set" }, "--set needs a value" },
        { "setting without =", nullptr, { "@in.wav", "@out.wav", "--set", "CompThr" }, "--set needs ID=VALUE" },
        { "unknown option", nullptr, { "@in.wav", "@out.wav", "--louder" }, "unknown option '--louder'" },
        { "only one file", nullptr, { "@in.wav" }, "expected IN.wav and OUT.wav" },
    };

    // Root reads files whatever their permission bits, so the case only means something for others.
    if (::geteuid() != 0)
        cases.push_back ({ "unreadable input", [] (auto& s) { writeChannels (s / "locked.wav", 2);
                                                              ::chmod ((s / "locked.wav").getFullPathName().toRawUTF8(), 0); },
                           { "@locked.wav", "@out.wav" }, "cannot read" });
    return cases;
}

/** Every regular file's bytes in the folder, by name (a FIFO that a case plants is not read). */
std::map<juce::String, juce::MemoryBlock> content (const ScratchFolder& s)
{
    std::map<juce::String, juce::MemoryBlock> files;

    for (const auto& name : s.fileNames())
    {
        // lstat looks at the entry itself, so the link planted by the "OUT is a link to IN" case
        // is left out instead of being read as a second in.wav. Folders are left out as well;
        // their names are still compared through fileNames().
        struct stat info {};

        // The map entry is made even when the file cannot be read, as with the locked input. It is
        // then an empty block both before and after, so the two maps still match.
        if (::lstat ((s / name).getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
            (s / name).loadFileAsData (files[name]);
    }

    return files;
}

// Joins the fixture with GoogleTest's parameter interface, so the plain TEST_F tests below can use
// RenderFixture without a parameter.
struct RenderBadInput : RenderFixture, ::testing::WithParamInterface<BadInput> {};
} // namespace

TEST_P (RenderBadInput, GivesItsMessageAndLeavesNoOutput)
{
    const auto& c = GetParam();

    if (c.prepare)
        c.prepare (scratch);

    // Taken after prepare, so the files it planted belong to the expected state, and before the
    // render, so whatever the program adds is a difference.
    const auto before = scratch.fileNames();
    const auto contentBefore = content (scratch);

    juce::StringArray args;

    // Paths are joined as plain text so that "@sub/../in.wav" reaches the program with its ".." in
    // place; a tidied path would be spelt like IN and the case would test nothing new.
    for (const auto& a : c.args)
        args.add (a.startsWith ("@") ? scratch.folder.getFullPathName() + "/" + a.substring (1) : a);

    const auto result = render (args);

    EXPECT_NE (result.exitCode, 0);
    EXPECT_TRUE (result.output.contains (c.message)) << result.output;
    EXPECT_TRUE (result.output.startsWith ("vintaro-render: ")) << result.output;
    // The trailing newline is trimmed first, so the count covers lines of text: a usage text or a
    // second message after the first would fail.
    EXPECT_EQ (juce::StringArray::fromLines (result.output.trimEnd()).size(), 1) << result.output;
    // Names catch a new entry of any kind, including a hidden temporary file; the content check
    // after it catches a change to a file that keeps its name.
    EXPECT_EQ (scratch.fileNames(), before) << "left behind: " << scratch.fileNames().joinIntoString (", ");
    EXPECT_TRUE (content (scratch) == contentBefore) << "a file that was there before has changed";
}

INSTANTIATE_TEST_SUITE_P (Cases, RenderBadInput, ::testing::ValuesIn (badInputs()),
                          [] (const auto& testCase)
                          {
                              // GoogleTest accepts letters, digits and underscores in these names.
                              // Space, dot, equals sign and hyphen become underscores and the rest
                              // is dropped: "12-bit WAV" turns into "12_bit_WAV" and "state file
                              // /dev/zero" into "state_file_devzero".
                              return juce::String (testCase.param.name).replaceCharacters (" .=-", "____").retainCharacters (
                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_").toStdString();
                          });

TEST_F (RenderFixture, AFailureKeepsAnOlderOutputUntouched)
{
    const auto out = scratch / "out.wav";
    out.replaceWithText ("older render");
    // The input is good and the setting is not, so the program must find the fault without having
    // opened OUT for writing.
    const auto result = render ({ input.getFullPathName(), out.getFullPathName(), "--set", "NoSuchParam=0.5" });

    EXPECT_NE (result.exitCode, 0);
    EXPECT_EQ (out.loadFileAsString(), "older render");
}

// Arguments come as bytes; a file name in another encoding than UTF-8 is refused by name,
// rather than run through a conversion that reads and writes past its end.
TEST_F (RenderFixture, AnArgumentThatIsNotUtf8IsRefused)
{
    // Lies in the system's temporary folder, not in the scratch folder, so the log does not
    // disturb the comparison of file names at the end.
    juce::TemporaryFile log;
    const auto before = scratch.fileNames();
    // 0xe9 announces a three-byte UTF-8 character, but the dot after it cannot continue one, so
    // the name is invalid. It goes through startRender because a juce::String could not carry that
    // byte unchanged.
    const auto child = startRender ({ input.getFullPathName().toStdString(), scratch.folder.getFullPathName().toStdString() + "/out\xe9.wav" },
                                    log.getFile());
    ASSERT_GT (child, 0);
    int status = 0;
    // The log is complete once the child has ended, so it is read after this wait.
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    const auto output = log.getFile().loadFileAsString();

    // Checks for a normal exit first: a child ended by a signal has no exit status, and a crash
    // must not pass for a refusal.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 2) << "status " << status;
    // Compared as a whole, not in part. Arguments are counted after the program's own name, so IN
    // is 1 and OUT is 2.
    EXPECT_EQ (output.trimEnd(), "vintaro-render: argument 2 is not valid UTF-8 text (see vintaro-render --help)");
    EXPECT_EQ (scratch.fileNames(), before);
}

TEST_F (RenderFixture, DescribesTheProduct)
{
    const auto d = describe();
    ASSERT_TRUE (d.ok);
    EXPECT_EQ (d.name, "Vintaro");
    EXPECT_EQ (d.version, "3.0.0");

    // Stops the test on a wrong count, because the checks below address parameters by fixed index
    // up to 58.
    ASSERT_EQ (d.parameters.size(), productParameterCount);

    // Positions in the description count from 1, array indices from 0.
    for (int i = 0; i < d.parameters.size(); ++i)
        EXPECT_EQ (d.parameters[i].position, i + 1);

    // First and last of the host order, and the three gain-reduction meters at its end.
    EXPECT_EQ (d.parameters[0].id, "Power");
    EXPECT_EQ (d.parameters[0].text, "On");
    EXPECT_EQ (d.parameters[55].id, "MetSwi");
    EXPECT_EQ (d.parameters[56].id, "GR Expander");
    EXPECT_EQ (d.parameters[56].category, "expanderGateGainReductionMeter");
    EXPECT_EQ (d.parameters[57].id, "GR Compressor");
    EXPECT_EQ (d.parameters[58].category, "compressorLimiterGainReductionMeter");
    EXPECT_EQ (d.parameters[6].id, "MHiShlf");
    // JUCE calls a parameter "meta" when changing it may change others; one parameter of each kind
    // is checked.
    EXPECT_TRUE (d.parameters[6].meta);
    EXPECT_FALSE (d.parameters[0].meta);

    // The order matters as much as the names, since a program's place in this list is the index
    // that --program accepts.
    EXPECT_EQ (d.programs, juce::StringArray ({ "Default", "Alpenfrisch", "BergPanorama", "Eisbock", "Pfundig", "Almenrausch" }));
    EXPECT_EQ (d.latency, productLatency);
}

// The test above holds the description to fixed values; this one holds it to a processor created
// inside the test runner, parameter by parameter, so it also covers the ones not named above.
TEST_F (RenderFixture, DescriptionIsWhatTheProcessorHoldsInProcess)
{
    const auto d = describe();
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    const auto& parameters = processor->getParameters();
    // Both lists are walked with one index below, so differing sizes end the test here.
    ASSERT_EQ (d.parameters.size(), parameters.size());

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto* p = parameters[i];
        const auto& described = d.parameters.getReference (i);
        // The ID is not part of the AudioProcessorParameter base class, so the cast is needed to
        // reach it.
        const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (p);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (described.id, hosted->getParameterID());
        // The default travels as decimal text, so it is compared with a few units of rounding
        // allowed instead of exactly.
        EXPECT_FLOAT_EQ (described.defaultValue.getFloatValue(), p->getDefaultValue()) << described.id;
        // The described text is that of the default value, not of whatever value the processor
        // holds now.
        EXPECT_EQ (described.text, p->getText (p->getDefaultValue(), 1024)) << described.id;
        EXPECT_EQ (described.meta, p->isMetaParameter()) << described.id;
        // Compares whether both sides call the parameter generic; the names of the special
        // categories are checked, for two of the meters, in the test above.
        EXPECT_EQ (described.category == "genericParameter", p->getCategory() == juce::AudioProcessorParameter::genericParameter) << described.id;
    }

    ASSERT_EQ (d.programs.size(), processor->getNumPrograms());

    for (int i = 0; i < d.programs.size(); ++i)
        EXPECT_EQ (d.programs[i], processor->getProgramName (i));
}

TEST_F (RenderFixture, CompensatedOutputLinesUpWithTheInput)
{
    const auto latency = describe().latency;
    const auto plain = scratch / "plain.wav", compensated = scratch / "compensated.wav";
    ASSERT_EQ (render ({ input.getFullPathName(), plain.getFullPathName() }).exitCode, 0);
    ASSERT_EQ (render ({ input.getFullPathName(), compensated.getFullPathName(), "--compensate" }).exitCode, 0);

    const auto a = readWav (plain), b = readWav (compensated);
    // Both files keep the input's length: the plain one starts with the delay and loses the end,
    // the compensated one starts on time.
    ASSERT_EQ (a.getNumSamples(), signal.getNumSamples());
    ASSERT_EQ (b.getNumSamples(), signal.getNumSamples());

    // The compensated render is the plain one moved earlier by the latency.
    const auto overlap = signal.getNumSamples() - latency;
    // Holds the stretch both files share. With a latency of 100, samples 100 to 47999 of the plain
    // render are set against 0 to 47899 of the compensated one; the last 100 of the latter have no
    // counterpart.
    juce::AudioBuffer<float> shifted (2, overlap), head (2, overlap);

    for (int ch = 0; ch < 2; ++ch)
    {
        shifted.copyFrom (ch, 0, a, ch, latency, overlap);
        head.copyFrom (ch, 0, b, ch, 0, overlap);
    }

    EXPECT_EQ (maxDifference (shifted, head), 0.0);
}

TEST_F (RenderFixture, BypassDelaysTheInputByTheLatency)
{
    const auto latency = describe().latency;
    const auto delayed = scratch / "delayed.wav", aligned = scratch / "aligned.wav";
    ASSERT_EQ (render ({ input.getFullPathName(), delayed.getFullPathName(), "--bypass" }).exitCode, 0);
    // 48000 is no multiple of 333: 144 full blocks leave 48 samples, so this render also goes
    // through a short last block and must still come out exact.
    ASSERT_EQ (render ({ input.getFullPathName(), aligned.getFullPathName(), "--bypass", "--compensate", "--block", "333" }).exitCode, 0);

    const auto d = readWav (delayed);
    ASSERT_EQ (d.getNumSamples(), signal.getNumSamples());
    juce::AudioBuffer<float> expected (2, signal.getNumSamples());
    // A new AudioBuffer is not zeroed, and the samples before the delayed input starts must be
    // silence for the comparison.
    expected.clear();

    // Moves the input later by the latency; its last samples no longer fit and are dropped, as in
    // the rendered file.
    for (int ch = 0; ch < 2; ++ch)
        expected.copyFrom (ch, latency, signal, ch, 0, signal.getNumSamples() - latency);

    EXPECT_EQ (maxDifference (d, expected), 0.0);
    // Covers the full length, so the program has to run on past the end of the input to bring out
    // the last samples still held in the delay.
    EXPECT_EQ (maxDifference (readWav (aligned), signal), 0.0);
}

TEST_F (RenderFixture, DoublePrecisionMatchesSinglePrecision)
{
    // One list for both renders, so that --double is the one difference between them.
    const juce::StringArray settings { "--set", "CompThr=0.4", "--set", "CompRtio=0.5", "--set", "LGain=0.3", "--compensate" };
    auto single = juce::StringArray { input.getFullPathName(), (scratch / "single.wav").getFullPathName() };
    auto twice = juce::StringArray { input.getFullPathName(), (scratch / "double.wav").getFullPathName(), "--double" };
    single.addArray (settings);
    twice.addArray (settings);
    ASSERT_EQ (render (single).exitCode, 0);
    ASSERT_EQ (render (twice).exitCode, 0);

    // The signal processor computes in double for both sample types; only the conversion at
    // the edges may differ.
    EXPECT_LE (maxDifference (readWav (scratch / "single.wav"), readWav (scratch / "double.wav")), 1.0e-6);
}

TEST_F (RenderFixture, SavedStateRendersLikeTheSettingsItCameFrom)
{
    const auto state = scratch / "state.bin";
    const auto first = scratch / "first.wav", second = scratch / "second.wav";
    ASSERT_EQ (render ({ input.getFullPathName(), first.getFullPathName(), "--set", "CompThr=0.3", "--set", "CompRtio=0.6",
                         "--set", "MHiShlf=0.8", "--set", "EQ Mode=0", "--state-out", state.getFullPathName() }).exitCode, 0);

    juce::MemoryBlock block;
    ASSERT_TRUE (state.loadFileAsData (block));
    // 9 is the size of the frame alone (tag, length and closing zero), so a larger block means
    // there is some text in it.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) block.getData(), 4), "VC2!");

    // Gives no --set, so a match with the first render can come from the state file alone.
    ASSERT_EQ (render ({ input.getFullPathName(), second.getFullPathName(), "--state-in", state.getFullPathName() }).exitCode, 0);
    EXPECT_EQ (maxDifference (readWav (first), readWav (second)), 0.0);

    // And the settings changed the sound, so the comparison above says something.
    ASSERT_EQ (render ({ input.getFullPathName(), (scratch / "default.wav").getFullPathName() }).exitCode, 0);
    // Without this check, a program that ignored both --set and --state-in would pass the
    // comparison above.
    EXPECT_GT (maxDifference (readWav (first), readWav (scratch / "default.wav")), 1.0e-3);
}

TEST_F (RenderFixture, TextSettingsGoThroughTheParametersOwnFunction)
{
    // Each text renders as the normalised value it stands for; choices match in any letter case.
    struct Case { const char* text; const char* value; };
    const Case cases[] {
        { "CompThr=-24", "CompThr=0.5" },   // the middle of the compressor threshold's -48..0 dB
        { "CompThr=-24.0dB", "CompThr=0.5" },
        { "Power=off", "Power=0" },
        { "EQ Mode=iir", "EQ Mode=0" },
        { "MidSolo=ON", "MidSolo=1" },
    };

    const auto plain = scratch / "plain.wav";
    // CompRtio=1 goes into all the renders of this test, so a case's file differs from this one by
    // the case's own setting and nothing else.
    ASSERT_EQ (render ({ input.getFullPathName(), plain.getFullPathName(), "--set", "CompRtio=1" }).exitCode, 0);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // The same two names serve each pass, so every render after the first replaces an existing
        // OUT.
        const auto text = scratch / "text.wav", value = scratch / "value.wav";
        const auto byText = render ({ input.getFullPathName(), text.getFullPathName(), "--set-text", c.text, "--set", "CompRtio=1" });
        ASSERT_EQ (byText.exitCode, 0) << byText.output;
        ASSERT_EQ (render ({ input.getFullPathName(), value.getFullPathName(), "--set", c.value, "--set", "CompRtio=1" }).exitCode, 0);
        EXPECT_EQ (maxDifference (readWav (text), readWav (value)), 0.0);
        // Guards against both spellings being ignored alike, which would make the two files equal
        // as well.
        EXPECT_GT (maxDifference (readWav (text), readWav (plain)), 1.0e-4) << "the setting changed nothing";
    }
}

// SIGINT (Ctrl-C) or SIGTERM in the middle of a render: the program ends by that signal and
// leaves neither OUT nor its hidden temporary file.
TEST_F (RenderFixture, AnInterruptedRenderLeavesNothingBehind)
{
    // A minute of audio in blocks of one sample renders for seconds, long enough to stop it.
    const auto longInput = scratch / "long.wav";
    // 2,880,000 frames, hence as many blocks at block size 1.
    ASSERT_TRUE (writeWav (longInput, makeTestSignal (2, (int) rate * 60, rate), rate, 16));
    // Taken after the long file is written and used for both signals, since each pass must leave
    // the folder as it found it.
    const auto before = scratch.fileNames();

    for (const auto signalNumber : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (signalNumber == SIGINT ? "SIGINT" : "SIGTERM");
        // Returns while the child is still rendering and gives the process ID that kill needs.
        const auto child = startRender ({ longInput.getFullPathName().toStdString(), (scratch / "out.wav").getFullPathName().toStdString(),
                                          "--block", "1" });
        ASSERT_GT (child, 0);

        // Wait until the temporary file is there, so the signal arrives while the render runs.
        bool rendering = false;

        // Gives up after 20,000 tries with a millisecond's sleep between them, at least 20
        // seconds, so a program that never starts to write cannot hang the test.
        for (int i = 0; i < 20000 && ! rendering; ++i)
        {
            // The temporary file is known by its leading dot, so no file the test itself puts in
            // the folder may start with one.
            for (const auto& name : scratch.fileNames())
                rendering = rendering || name.startsWith (".");

            if (! rendering)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        // EXPECT and not ASSERT: the child must still be stopped and collected below even when the
        // file never appeared.
        EXPECT_TRUE (rendering) << "no temporary file appeared";
        // Lets the program get beyond creating the file and into the rendering itself.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        ::kill (child, signalNumber);

        int status = 0;
        // Once this returns the child is gone, so the folder can no longer change when it is
        // checked.
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        // True when the signal itself ended the process. A program that cleaned up and then exited
        // normally, even with an error code, would fail here.
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signalNumber) << "exit status " << status;
        EXPECT_EQ (scratch.fileNames(), before) << "left behind: " << scratch.fileNames().joinIntoString (", ");
    }
}

TEST_F (RenderFixture, ProgramsAreFoundByNameAndByIndex)
{
    const auto d = describe();
    const auto byName = scratch / "name.wav", byIndex = scratch / "index.wav", plain = scratch / "plain.wav";
    ASSERT_EQ (render ({ input.getFullPathName(), byName.getFullPathName(), "--program", "Pfundig" }).exitCode, 0);
    // The index is looked up in the description and passed as text: "Pfundig" is the fifth name
    // counted from 0, so "4".
    ASSERT_EQ (render ({ input.getFullPathName(), byIndex.getFullPathName(), "--program", juce::String (d.programs.indexOf ("Pfundig")) }).exitCode, 0);
    ASSERT_EQ (render ({ input.getFullPathName(), plain.getFullPathName() }).exitCode, 0);

    EXPECT_EQ (maxDifference (readWav (byName), readWav (byIndex)), 0.0);
    EXPECT_GT (maxDifference (readWav (byName), readWav (plain)), 1.0e-3) << "the program changed nothing";
}

TEST_F (RenderFixture, AProgramAfterAStateAppliesOnTopOfIt)
{
    // The README's order: the state first, then the program. A program sets every parameter,
    // so the result is the program's sound whatever the state held.
    const auto state = scratch / "state.bin";
    // Writes the state file and also keeps the sound of those settings, which the last check needs
    // for contrast.
    ASSERT_EQ (render ({ input.getFullPathName(), (scratch / "stated.wav").getFullPathName(), "--set", "CompThr=0.3",
                         "--set", "LCeil=0.4", "--state-out", state.getFullPathName() }).exitCode, 0);

    const auto both = scratch / "both.wav", programOnly = scratch / "program.wav";
    ASSERT_EQ (render ({ input.getFullPathName(), both.getFullPathName(), "--state-in", state.getFullPathName(),
                         "--program", "Almenrausch" }).exitCode, 0);
    ASSERT_EQ (render ({ input.getFullPathName(), programOnly.getFullPathName(), "--program", "Almenrausch" }).exitCode, 0);

    EXPECT_EQ (maxDifference (readWav (both), readWav (programOnly)), 0.0);
    // Equality alone would also hold if neither render had changed anything, so the result must
    // differ from the state's own sound too.
    EXPECT_GT (maxDifference (readWav (both), readWav (scratch / "stated.wav")), 1.0e-3) << "the program was dropped";
}
