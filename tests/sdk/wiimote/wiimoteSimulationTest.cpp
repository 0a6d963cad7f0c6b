// Recordings of a simulated remote: what a good file says, and a clear error for each bad line.
#include "sdk/wiimote/wiimoteSimulation.h"

#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Uses EXPECT because ASSERT needs a function returning void. On failure it hands back an empty
// recording, so the caller never dereferences an empty optional.
WiimoteRecording parseOk(const std::string& text) {
   std::string error;
   std::optional<WiimoteRecording> rec = WiimoteRecording::parse(text, "test.rec", error);
   EXPECT_TRUE(rec.has_value()) << error;
   return rec ? *rec : WiimoteRecording{};
}

} // namespace

TEST(WiimoteRecording, ReadsSettingsAndSteps) {
   // The text mixes what a reader has to tolerate: CRLF and LF endings, a blank line, comments on
   // their own and after a step, a tab as separator, and names in either case. Two steps share
   // time 250, so equal times are legal and both are kept.
   WiimoteRecording rec = parseOk("# a recorded remote\r\n"
                                  "connect-failures=2 balance-board=yes\n"
                                  "\n"
                                  "0    buttons=none accel=0,0,1   # at rest\n"
                                  "250  buttons=a+B+home\r\n"
                                  "250  buttons=0x0808 pitch=-12.5 roll=37.9 age=3\n"
                                  "900\tbattery=80 extension=NUNCHUK motionplus=present\n"
                                  "1000 motionplus-extension=classic gyro=1.5,-2,3000\n"
                                  "1100 motionplus=absent extension=none\n");
   EXPECT_EQ(rec.connectFailures, 2);
   EXPECT_TRUE(rec.balanceBoard);
   // Of the nine lines, the comment, the settings and the blank one make no step, leaving six.
   // This must be an ASSERT, since the checks below index up to steps[5].
   ASSERT_EQ(rec.steps.size(), 6u);

   const WiimoteInput& s0 = rec.steps[0].input;
   EXPECT_EQ(rec.steps[0].timeMs, 0u);
   EXPECT_EQ(s0.buttons, uint16_t(0));
   ASSERT_TRUE(s0.accel);
   EXPECT_EQ(*s0.accel, (std::array<float, 3>{0, 0, 1}));
   EXPECT_FALSE(s0.batteryPercent);

   EXPECT_EQ(rec.steps[1].timeMs, 250u);
   EXPECT_EQ(rec.steps[1].input.buttons, uint16_t(WiimoteButtons::A | WiimoteButtons::B | WiimoteButtons::Home));
   // The step before set accel, but this line does not name it: a step holds only its own keys and
   // inherits nothing.
   EXPECT_FALSE(rec.steps[1].input.accel);

   const WiimoteInput& s2 = rec.steps[2].input;
   // A hexadecimal mask is an alternative to names; 0x0808 has two bits set and must equal A | Up.
   EXPECT_EQ(s2.buttons, uint16_t(WiimoteButtons::A | WiimoteButtons::Up));
   EXPECT_EQ(s2.pitch, -12.5f);
   // 37.9 has no exact float value, so this holds only if the text is converted to the same
   // nearest float as the literal.
   EXPECT_EQ(s2.roll, 37.9f);
   EXPECT_EQ(s2.updateAge, 3u);

   const WiimoteInput& s3 = rec.steps[3].input;
   EXPECT_EQ(s3.batteryPercent, uint8_t(80));
   EXPECT_EQ(s3.extension, WiimoteExtension::Nunchuk);
   EXPECT_EQ(s3.motionPlusDetected, true);

   // One key fills two places: the kind of extension is kept on the step, while the input only
   // gets a flag that something is plugged in.
   EXPECT_EQ(rec.steps[4].motionPlusPort, WiimoteExtension::Classic);
   EXPECT_EQ(rec.steps[4].input.motionPlusExtension, true);
   ASSERT_TRUE(rec.steps[4].input.motionPlusRates);
   EXPECT_EQ(*rec.steps[4].input.motionPlusRates, (std::array<float, 3>{1.5f, -2, 3000}));

   EXPECT_EQ(rec.steps[5].input.motionPlusDetected, false);
   EXPECT_EQ(rec.steps[5].input.extension, WiimoteExtension::None);
}

// Text without steps is a valid result, not an error, and leaves the settings at their defaults. A
// settings line alone is valid too, and -1 is the one negative count accepted.
TEST(WiimoteRecording, EmptyTextIsAnEmptyRecording) {
   WiimoteRecording rec = parseOk("# nothing yet\n\n");
   EXPECT_TRUE(rec.steps.empty());
   EXPECT_EQ(rec.connectFailures, 0);
   EXPECT_FALSE(rec.balanceBoard);
   EXPECT_EQ(parseOk("connect-failures=-1\n").connectFailures, -1);
}

TEST(WiimoteRecording, BadLinesAreRefusedWithFileAndLine) {
   struct Case {
      const char* text;
      const char* error;
   };
   // Messages are compared whole, so rewording one in the parser means changing its row here.
   // Several rows sit just past a limit: 86400001 is one more than the 24 * 60 * 60 * 1000 =
   // 86400000 ms of a day, and 101 one more than a full battery. The twenty nines exceed even an
   // unsigned 64-bit integer, so overflow must be reported and not wrap. nan needs its own row
   // because it compares false with both ends of a range, and 1x checks that text left after a
   // number is refused.
   const Case cases[] = {
      {"0 buttons=A\n5 jump=high\n", "test.rec:2: unknown step key \"jump\""},
      {"0 buttons=A+X\n", "test.rec:1: unknown button \"X\""},
      {"0 buttons=A+\n", "test.rec:1: unknown button \"\""},
      {"0 buttons=0x0020\n", "test.rec:1: button mask \"0x0020\" has bits of no button"},
      {"0 buttons=0xZZ\n", "test.rec:1: bad button mask \"0xZZ\""},
      {"0 accel=0,1\n", "test.rec:1: accel wants x,y,z in g, each within -8..8"},
      {"0 accel=0,0,9\n", "test.rec:1: accel wants x,y,z in g, each within -8..8"},
      {"0 accel=nan,0,1\n", "test.rec:1: accel wants x,y,z in g, each within -8..8"},
      {"0 accel=0,0,1x\n", "test.rec:1: accel wants x,y,z in g, each within -8..8"},
      {"0 roll=180.5\n", "test.rec:1: roll wants degrees within -180..180"},
      {"0 pitch=\n", "test.rec:1: pitch wants degrees within -180..180"},
      {"0 age=-1\n", "test.rec:1: age wants a count of readings, 0..1000000"},
      {"0 battery=101\n", "test.rec:1: battery wants a percentage, 0..100"},
      {"0 extension=wheel\n", "test.rec:1: extension wants none, nunchuk or classic"},
      {"0 motionplus=on\n", "test.rec:1: motionplus wants present or absent"},
      {"0 motionplus-extension=yes\n", "test.rec:1: motionplus-extension wants none, nunchuk or classic"},
      {"0 gyro=1,2,3001\n", "test.rec:1: gyro wants yaw,pitch,roll in degrees per second, each within -3000..3000"},
      {"0 buttons\n", "test.rec:1: expected key=value, got \"buttons\""},
      {"100 buttons=A\n50 buttons=B\n", "test.rec:2: step time 50 is before the step above it"},
      {"10ms buttons=A\n", "test.rec:1: bad step time \"10ms\" (milliseconds, at most a day)"},
      {"86400001 buttons=A\n", "test.rec:1: bad step time \"86400001\" (milliseconds, at most a day)"},
      {"99999999999999999999 buttons=A\n", "test.rec:1: bad step time \"99999999999999999999\" (milliseconds, at most a day)"},
      {"0 buttons=A\nconnect-failures=1\n", "test.rec:2: settings come before the first step"},
      {"speed=fast\n", "test.rec:1: unknown setting \"speed\""},
      {"connect-failures=-2\n", "test.rec:1: connect-failures wants a count, or -1 for every connect"},
      {"balance-board=maybe\n", "test.rec:1: balance-board wants yes or no"},
      {"connect-failures\n", "test.rec:1: expected key=value, got \"connect-failures\""},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      // Declared inside the loop so that a message left from the previous case cannot satisfy the
      // check.
      std::string error;
      EXPECT_FALSE(WiimoteRecording::parse(c.text, "test.rec", error).has_value());
      EXPECT_EQ(error, c.error);
   }
}

TEST(WiimoteRecording, LoadReportsFilesThatAreNoRecording) {
   std::string dir = makeTempDir();
   std::string error;

   EXPECT_FALSE(WiimoteRecording::load(dir + "/missing.txt", error));
   EXPECT_EQ(error, dir + "/missing.txt: cannot be read");

   // A directory exists but is no file. Only the path is looked for in the message, which leaves
   // the rest of the wording open.
   EXPECT_FALSE(WiimoteRecording::load(dir, error));
   EXPECT_NE(error.find(dir), std::string::npos) << error;

   {
      // The inner scope closes the stream, so the bytes are on disk before load reads them.
      std::ofstream bin(dir + "/binary.txt", std::ios::binary);
      // The length is given because the text contains a zero byte: 12 characters up to and
      // including the newline, then 3 control bytes, make 15. The first line is a valid step, so
      // only those bytes can cause the refusal.
      bin.write("0 buttons=A\n\0\x01\x02", 15);
   }
   EXPECT_FALSE(WiimoteRecording::load(dir + "/binary.txt", error));
   EXPECT_EQ(error, dir + "/binary.txt: not a text file");

   // One byte over the limit: 1048576 + 1. The content is a single long comment, so size is the
   // only reason to refuse it.
   writeFile(dir + "/huge.txt", std::string((1 << 20) + 1, '#'));
   EXPECT_FALSE(WiimoteRecording::load(dir + "/huge.txt", error));
   EXPECT_EQ(error, dir + "/huge.txt: larger than 1048576 bytes, not a recording");

   // The error starts with the path given to load, where parse uses the name passed to it, and the
   // line number counts from 1.
   writeFile(dir + "/bad.txt", "0 buttons=A\n10 buttons=Q\n");
   EXPECT_FALSE(WiimoteRecording::load(dir + "/bad.txt", error));
   EXPECT_EQ(error, dir + "/bad.txt:2: unknown button \"Q\"");

   writeFile(dir + "/good.txt", "0 buttons=A\n10 buttons=none\n");
   std::optional<WiimoteRecording> rec = WiimoteRecording::load(dir + "/good.txt", error);
   // Stops the test here on failure, because the next line dereferences rec.
   ASSERT_TRUE(rec) << error;
   EXPECT_EQ(rec->steps.size(), 2u);
}
