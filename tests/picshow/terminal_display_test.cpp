#include "picshow/terminal_display.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include "picshow/key_mouse_wait.h"
#include "picshow/platform/pc_bus.h"
#include "picshow/svga_setup.h"
#include "picshow/text_mode_return.h"
#include "terminal/tty.h"

namespace picshow {
namespace {

term::PictureCapabilities Caps(term::PictureProtocol protocol) {
  term::PictureCapabilities caps;
  caps.protocol = protocol;
  caps.area = {840, 650};
  caps.cell = {6, 13};
  caps.columns = 140;
  caps.rows = 50;
  return caps;
}

TEST(TerminalDisplay, ModelOffersTheVesaModeOnlyWhereThePictureCanShow) {
  struct Case {
    term::PictureProtocol protocol;
    uint16_t mode;
  };
  for (const Case c : {Case{term::PictureProtocol::sixel, 0x6A}, Case{term::PictureProtocol::kitty, 0x6A},
                       Case{term::PictureProtocol::symbols, 0x6A}, Case{term::PictureProtocol::none, 0}}) {
    SvgaPc pc(TerminalPcModel(Caps(c.protocol)));
    BindPc bind(pc);
    SvgaFamily = 0;
    EXPECT_EQ(SetSvgaMode(), c.mode) << static_cast<int>(c.protocol);
  }
}

TEST(TerminalDisplay, PictureSentOnceAfterDisplayOnAndRemovedInTextMode) {
  for (const auto protocol : {term::PictureProtocol::sixel, term::PictureProtocol::kitty,
                              term::PictureProtocol::symbols}) {
    SCOPED_TRACE(static_cast<int>(protocol));
    SvgaPc pc(TerminalPcModel(Caps(protocol)));
    BindPc bind(pc);
    PicturePresenter presenter(Caps(protocol));
    SvgaFamily = 0;
    ASSERT_NE(SetSvgaMode(), 0);
    DisplayOff();
    EXPECT_EQ(presenter.Present(pc), "");  // blanked: nothing shown
    DisplayOn();
    const std::string picture = presenter.Present(pc);
    EXPECT_NE(picture.find("\x1b[?25l\x1b[H\x1b[2J"), std::string::npos);
    const char* start = protocol == term::PictureProtocol::sixel   ? "\x1bP"
                        : protocol == term::PictureProtocol::kitty ? "\x1b_G"
                                                                   : "\x1b[1;1H";
    EXPECT_NE(picture.find(start), std::string::npos);
    EXPECT_EQ(presenter.Present(pc), "");  // once
    SetTextMode();
    const std::string removal = presenter.Present(pc);
    EXPECT_NE(removal.find("\x1b[H\x1b[2J\x1b[?25h"), std::string::npos);
    EXPECT_EQ(removal.find("\x1b_Ga=d") != std::string::npos, protocol == term::PictureProtocol::kitty);
    EXPECT_FALSE(presenter.showing());
  }
}

TEST(TerminalDisplay, ImageGoesThroughAttributePaletteAndDac) {
  SvgaPc pc(TerminalPcModel(Caps(term::PictureProtocol::sixel)));
  BindPc bind(pc);
  SvgaFamily = 0;
  SetSvgaMode();
  SetPaletteRegister(1, 9);
  SetDacRegister(9, 63, 32, 0);
  const term::IndexedImage image = DisplayedImage(pc);
  ASSERT_EQ(image.palette.size(), 16u);
  EXPECT_EQ(image.palette[1], (term::Rgb{255, 130, 0}));
  EXPECT_EQ(image.pixels.size(), 800u * 600u);
}

// The real tty path: a pseudo-terminal stands for the user's terminal.
class PtyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    tty_ = std::make_unique<term::Tty>(slave_, slave_, term::Tty::Options{true, 1});
    ASSERT_TRUE(tty_->ok());
  }
  void TearDown() override {
    tty_.reset();
    close(master_);
    close(slave_);
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // Wait until the bytes can be read on the terminal's side.
    pollfd p{slave_, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
  }
  bool Pending() {
    pollfd p{slave_, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }
  int master_ = -1, slave_ = -1;
  std::unique_ptr<term::Tty> tty_;
};

// A host whose terminal gets the given input at each of its idle calls.
class ScriptedHost : public TerminalHost {
 public:
  ScriptedHost(PtyTest* test, term::Tty* tty, int fd, std::vector<std::string> inputs, int master)
      : TerminalHost(tty, fd, fd, Caps(term::PictureProtocol::symbols)),
        inputs_(std::move(inputs)), master_(master) {
    (void)test;
  }
  void Idle(SvgaPc& pc) override {
    if (idles < inputs_.size()) {
      const std::string& s = inputs_[idles];
      EXPECT_EQ(write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    ++idles;
    if (idles > inputs_.size() + 5) throw ProgramExit{0};
    TerminalHost::Idle(pc);
  }
  size_t idles = 0;

 private:
  std::vector<std::string> inputs_;
  int master_;
};

TEST_F(PtyTest, FlushKeyboardDropsKeysStillWaitingInTheTty) {
  TerminalHost host(tty_.get(), slave_, slave_, Caps(term::PictureProtocol::symbols));
  SvgaPc pc(TerminalPcModel(Caps(term::PictureProtocol::symbols)), &host);
  BindPc bind(pc);
  Type("abc\x1b[A");
  FlushKeyboard();
  EXPECT_EQ(pc.KeysWaiting(), 0u);
  EXPECT_FALSE(Pending());
}

TEST_F(PtyTest, WaitEndsOnAClickWhosePressAndReleaseCameTogether) {
  ScriptedHost host(this, tty_.get(), slave_, {"\x1b[<0;5;3M\x1b[<0;5;3m"}, master_);
  SvgaPc pc(TerminalPcModel(Caps(term::PictureProtocol::symbols)), &host);
  BindPc bind(pc);
  MousePresent = 0;
  WaitKeyOrButton();
  EXPECT_EQ(host.idles, 1u);
  EXPECT_EQ(pc.KeysWaiting(), 0u);
}

TEST_F(PtyTest, MouseStateGivesTheButtonsHeld) {
  struct Case {
    const char* report;
    uint16_t buttons;
  };
  // SGR reports number the buttons 0 left, 1 middle, 2 right; the driver's bits are
  // 0 left, 1 right, 2 middle.
  const Case cases[] = {{"\x1b[<0;1;1M", 1}, {"\x1b[<2;1;1M", 3}, {"\x1b[<1;9;9M", 7},
                        {"\x1b[<0;1;1m", 6}, {"\x1b[<1;1;1m", 2}, {"\x1b[<2;1;1m", 0}};
  TerminalHost host(tty_.get(), slave_, slave_, Caps(term::PictureProtocol::symbols));
  SvgaPc pc(TerminalPcModel(Caps(term::PictureProtocol::symbols)), &host);
  BindPc bind(pc);
  MouseReset();
  for (const Case& c : cases) {
    Type(c.report);
    host.Deliver(pc);
    EXPECT_EQ(MouseState().buttons, c.buttons) << c.report + 1;
  }
}

TEST_F(PtyTest, CtrlBackslashIsABreakKeystrokeThatDoesNotEndTheWait) {
  ScriptedHost host(this, tty_.get(), slave_, {"\x1c", "q"}, master_);
  SvgaPc pc(TerminalPcModel(Caps(term::PictureProtocol::symbols)), &host);
  BindPc bind(pc);
  MousePresent = 0;
  WaitKeyOrButton();
  EXPECT_EQ(host.idles, 2u);
}

}  // namespace
}  // namespace picshow
