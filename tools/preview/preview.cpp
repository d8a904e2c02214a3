// Renders named moments of the musicdisk with the real core into PNG files:
// the program runs on a quiet stand-in platform (a clock we move, a message
// queue, no window, no sound), is driven through its window procedure like
// the real one, and every picture is the core's own composed frame.
//
//   make_preview [output folder]     (default: out/preview)
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/music_disk.h"
#include "app/platform_api.h"
#include "audio/audio_api.h"
#include "png_out.h"
#include "screens/transition.h"

namespace {

using namespace lumi;

// A platform with a clock that only moves when told to, a plain queue and
// periodic timers driven by that clock.
class QuietPlatform : public Platform {
public:
    std::uint32_t now = 1000;
    std::deque<Message> queue;
    struct Timer {
        std::uint32_t period = 0;
        std::uint32_t due = 0;
    };
    std::map<std::uintptr_t, Timer> timers;
    int windowTag = 0;
    WindowHandle window = &windowTag;
    int cursors[3] = {0, 0, 0};

    std::uint32_t timeMs() override { return now; }
    void sleepMs(std::uint32_t ms) override { now += ms; }
    bool postMessage(WindowHandle w, std::uint32_t m, WParam wp, LParam lp) override {
        queue.push_back(Message{w, m, wp, lp});
        return true;
    }
    bool getMessage(Message& out) override {
        if (queue.empty()) return false;
        out = queue.front();
        queue.pop_front();
        return true;
    }
    bool peekWindowMessage(WindowHandle, Message&) override { return false; }
    LResult dispatchMessage(const Message& msg) override {
        return windowProc(msg.window, msg.message, msg.wParam, msg.lParam);
    }
    LResult defaultWindowProc(WindowHandle, std::uint32_t, WParam, LParam) override { return 0; }
    std::uintptr_t setTimer(WindowHandle, std::uintptr_t id, std::uint32_t periodMs) override {
        timers[id] = Timer{periodMs, now + periodMs};
        return id;
    }
    bool killTimer(WindowHandle, std::uintptr_t id) override { return timers.erase(id) > 0; }
    CursorHandle loadCursor(CursorShape shape) override { return &cursors[static_cast<int>(shape)]; }
    void setCursor(CursorHandle) override {}
    void trackMouseLeave(WindowHandle) override {}
    void showMessageBox(const char* text) override { std::fprintf(stderr, "message box: %s\n", text); }
    void openUrl(const char*) override {}
    [[noreturn]] void exitProcess(int code) override { std::exit(code); }
    bool openNativePresenter(const char*, int, int, WindowProc, std::uint32_t, WindowHandle* w) override {
        *w = window;
        return true;
    }
    bool presentNative(const std::uint32_t*) override { return true; }
    void repaintNative() override {}
    void closeNativePresenter() override {}
    bool openCompatPresenter(const char*, int, int, WindowProc, std::uint32_t, WindowHandle* w) override {
        *w = window;
        return true;
    }
    bool presentCompat(const std::uint32_t*) override { return true; }
    void paintCompat() override {}
    void closeCompatPresenter() override {}

    // Posts the ticks of the timers that came due.
    void fireTimers() {
        for (auto& [id, t] : timers) {
            if (static_cast<std::int32_t>(now - t.due) >= 0) {
                postMessage(window, WM_TIMER, id, 0);
                t.due = now + t.period;
            }
        }
    }
};

// An audio library that accepts everything and plays nothing.
class SilentAudio : public AudioLibrary {
public:
    AudioHandle next = 0;
    std::uint32_t version() override { return kAudioLibraryVersion; }
    int init(int, int, std::uint32_t, WindowHandle) override { return 1; }
    int setConfig(int, int) override { return 1; }
    AudioHandle loadModule(std::uint32_t, const void*, std::uint32_t, std::uint32_t length, std::uint32_t,
                           int) override {
        return length > 0 ? ++next : 0;
    }
    int setAttributes(AudioHandle, int, int, int) override { return 1; }
    int slideAttributes(AudioHandle, int, int, int, std::uint32_t) override { return 1; }
    int isSliding(AudioHandle) override { return 0; }
    int play(AudioHandle, int) override { return 1; }
    std::uint32_t setSync(AudioHandle, std::uint32_t, std::uint64_t, std::uint32_t, std::uint32_t) override {
        return 1;
    }
    int freeModule(AudioHandle) override { return 1; }
    int pause() override { return 1; }
    int start() override { return 1; }
    int free() override { return 1; }
};

class Session {
public:
    QuietPlatform platform;
    SilentAudio audio;
    std::unique_ptr<MusicDisk> disk;
    std::string outDir;
    int written = 0;

    explicit Session(std::string dir) : outDir(std::move(dir)) {
        resetProcessState();
        hostPlatform = &platform;
        audioLibrary = &audio;
        disk = std::make_unique<MusicDisk>(kFrameRows, kFrameCols);
        theMusicDisk = disk.get();
        disk->loadContent();
        disk->nativePresenterActive = 1;
        disk->cursorArrow = platform.loadCursor(CursorShape::Arrow);
        disk->cursorHand = platform.loadCursor(CursorShape::Hand);
        disk->cursorSizeNS = platform.loadCursor(CursorShape::SizeNS);
        mainWindow = platform.window;
    }
    ~Session() {
        theMusicDisk = nullptr;
        hostPlatform = nullptr;
        audioLibrary = nullptr;
    }
    MusicDisk& d() { return *disk; }

    void send(std::uint32_t message, WParam wp = 0, LParam lp = 0) { windowProc(mainWindow, message, wp, lp); }
    void click(int row, int col) {
        send(WM_MOUSEMOVE, 0, makePointerParam(row, col));
        send(WM_LBUTTONDOWN, MK_LBUTTON, makePointerParam(row, col));
        send(WM_LBUTTONUP, 0, makePointerParam(row, col));
    }
    // Handles the messages waiting now (not the ones they post).
    void pump() {
        for (std::size_t n = platform.queue.size(); n > 0 && !platform.queue.empty(); --n) {
            Message m = platform.queue.front();
            platform.queue.pop_front();
            platform.dispatchMessage(m);
        }
    }
    // Moves the clock in steps of 10 ms, handling what each step brings.
    void runFor(std::uint32_t ms) {
        pump();
        for (std::uint32_t t = 0; t < ms; t += 10) {
            platform.now += 10;
            platform.fireTimers();
            pump();
        }
    }
    void save(const char* name) {
        const Image& f = d().frame;
        art::Picture p;
        p.rows = f.rows;
        p.cols = f.cols;
        p.channels = 3;
        p.bytes.resize(static_cast<std::size_t>(f.rows) * f.cols * 3);
        for (int i = 0; i < f.rows * f.cols; ++i) {
            std::uint32_t v = f.pixels[i];
            p.bytes[i * 3 + 0] = static_cast<std::uint8_t>(v >> 16);
            p.bytes[i * 3 + 1] = static_cast<std::uint8_t>(v >> 8);
            p.bytes[i * 3 + 2] = static_cast<std::uint8_t>(v);
        }
        std::string error;
        std::string path = outDir + "/" + name + ".png";
        if (!art::writePng(path, p, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        std::printf("%-28s state %2d  volume %3d  muted %d  paused %d\n", path.c_str(), transition.state,
                    d().volume, d().muted, d().paused);
        ++written;
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : "out/preview";
    std::filesystem::create_directories(dir);
    Session s(dir);
    MusicDisk& d = s.d();

    // The opening: the sheet slides in with the welcome text, then rests
    // while the knob turns up.
    transition.begin(IntroSlideIn, d.transitionMs, &d.introText.image);
    s.platform.postMessage(mainWindow, animateMessage, 0, 0);
    s.runFor(static_cast<std::uint32_t>(d.transitionMs / 2));
    s.save("intro_slide_in");
    s.runFor(static_cast<std::uint32_t>(d.transitionMs / 2 + d.introMs / 2));
    s.save("intro_rest");

    // Track 1's description at rest, scrolled a little so both arrows show,
    // the pointer over the down arrow.
    s.runFor(static_cast<std::uint32_t>(d.introMs / 2 + d.trackChangeMs * 2 + d.transitionMs + 200));
    for (int i = 0; i < 6; ++i) s.send(WM_KEYDOWN, VK_DOWN);
    s.send(WM_MOUSEMOVE, 0, makePointerParam(258, 225));
    s.runFor(100);
    s.save("track1_description");
    s.send(WM_KEYDOWN, VK_HOME);
    s.send(WM_MOUSEMOVE, 0, makePointerParam(150, 100));

    // The knob at three settings and muted.
    for (int v : {0, 50, 100}) {
        d.setVolume(v);
        d.presentFrame();
        s.save(("knob_volume_" + std::to_string(v)).c_str());
    }
    s.send(WM_CHAR, 'm');
    s.save("knob_muted");
    s.send(WM_CHAR, 'm');
    d.setVolume(80);

    // Paused, caught in the lit phase of the blink.
    s.send(WM_CHAR, ' ');
    if (!d.paused) s.send(WM_CHAR, ' ');
    for (int i = 0; i < 200 && d.blinkPhase != 1; ++i) s.runFor(10);
    s.save("pause_lit");
    s.send(WM_CHAR, ' ');
    s.runFor(50);

    // The sheet leaving to the left, the mirrored sheet coming in from the
    // right (the whole front shows for a moment), then the list at rest with
    // track 3 chosen.
    s.send(WM_CHAR, 'p');
    s.runFor(static_cast<std::uint32_t>(d.transitionMs * 3 / 4));
    s.save("text_slide_out");
    s.runFor(static_cast<std::uint32_t>(d.transitionMs / 2));
    s.save("list_slide_in");
    s.runFor(static_cast<std::uint32_t>(d.transitionMs / 2 + 200));
    s.click(d.listTop + 2 * d.listRowHeight + 9, 260);
    s.runFor(100);
    s.send(WM_MOUSEMOVE, 0, makePointerParam(30, 60));
    s.save("list_track3");

    // Back to the description: the sheet leaving to the right.
    s.send(WM_CHAR, 'd');
    s.runFor(static_cast<std::uint32_t>(d.transitionMs / 3));
    s.save("list_slide_out");

    std::printf("%d frames written to %s\n", s.written, dir.c_str());
    return 0;
}
