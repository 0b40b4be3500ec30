// platform/platform.h and tests/support/hand.h with nothing behind them but
// memory: the game's tests run the real game on this, as a puzzle
// collection tests its games against a null front end.
//
// Pixels come from the image files themselves, read with libpng, rather
// than from colours the tests register: a draw needs the image's size
// anyway, the fixture pictures hold one colour per tile (and are stretched
// whole onto the selection screen), and the fixture code stays the same on
// the real platform.
#include "tests/fake/fake_platform.h"

#include <png.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <random>

#include "tests/support/hand.h"

namespace {

// Four bytes a pixel in R, G, B, A order, rows top to bottom without padding: pixel (x, y) starts
// at byte (y * width + x) * 4.
struct Picture {
    int width = 0, height = 0;
    bool hasAlpha = false;   // an alpha channel or tRNS
    std::vector<uint8_t> rgba;
};

// A handle is an index into State::resources. Tiles cut from one file share its Picture and differ
// in their rectangle, so a set holds the pixels once.
struct Resource {
    enum Kind { Image, Sound } kind = Image;
    std::shared_ptr<const Picture> picture;
    int left = 0, top = 0, width = 0, height = 0;   // the part of the picture
    bool playing = false;
    bool coming = false;   // an image whose file is not in yet (fake::SetImageComing)
};

// A draw of a loaded image, kept with its pixels so a presented frame
// outlives the Shutdown that frees the handles; or a fill, with no picture.
struct Layer {
    std::shared_ptr<const Picture> picture;
    int srcLeft, srcTop, srcWidth, srcHeight;
    int left, top, width, height;
    bool transparent;
    uint32_t fill = 0;
};

// Tests read the frame; PresentedPixel works from the layers. Draws of failed handles or empty
// rectangles are in frame.draws but have no layer. Flip fills in the size.
struct Screen {
    fake::Frame frame;
    std::vector<Layer> layers;
    int width = 0, height = 0;
};

// The hand functions build these by position, so the order of the fields matters: {KeyChange, 0,
// 0, 0, k, down}.
struct Event {
    enum Kind { Move, Buttons, KeyChange, Quit, Mute } kind;
    int x = 0, y = 0, buttons = 0;
    int key = 0;
    bool down = false;
};

constexpr int KeyCount = int(plat::Key::H) + 1;
// 16,777,216 pixels, which is 64 MiB once decoded to four bytes a pixel.
constexpr uint64_t MaxPixels = 4096 * 4096;

struct State {
    // Settings, back to these at Shutdown.
    int width = 0, height = 0, depth = 0;
    uint32_t background = 0;
    int fontSize = 16;

    bool initialised = false;
    bool initFails = false;
    std::vector<Resource> resources;
    Screen back, presented;
    bool presentedAny = false;
    int flips = 0;
    std::vector<fake::Call> calls;

    std::deque<Event> queue;   // the hand's, until the next pump
    int cursorX = 0, cursorY = 0;
    int held = 0, tapped = 0;   // tapped: pressed since the last pump
    bool keyHeld[KeyCount] = {}, keyTapped[KeyCount] = {};
    bool quit = false;
    bool muted = false;
    int32_t clock = 0;
    std::mt19937 random;
};

State s;

// Appends a call stamped with the current frame number and returns it for the caller to fill in.
// The reference points into s.calls, so it is good until the next Log or the erase in Flip.
fake::Call& Log(fake::Op op)
{
    fake::Call call{};
    call.op = op;
    call.frame = s.flips;
    s.calls.push_back(std::move(call));
    return s.calls.back();
}

// Null for a handle out of range or of the other kind, so an image handle passed to a sound
// function counts as unknown. The pointer may go stale at the next Add.
Resource* Find(plat::Handle handle, Resource::Kind kind)
{
    if (handle < 0 || size_t(handle) >= s.resources.size()) return nullptr;
    Resource& r = s.resources[size_t(handle)];
    return r.kind == kind ? &r : nullptr;
}

bool IsRegularFile(const char* path)
{
    // With an error_code a path that cannot be examined answers false where the plain overload
    // could throw. Before Init the answer is false for any path, which makes the loads fail.
    std::error_code ec;
    return path && s.initialised && std::filesystem::is_regular_file(path, ec);
}

std::shared_ptr<const Picture> Decode(const char* path)
{
    if (!IsRegularFile(path)) return nullptr;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return nullptr;
    // A forged header must not cost the test process gigabytes.
    if (uint64_t(image.width) * image.height > MaxPixels) {
        png_image_free(&image);
        return nullptr;
    }
    auto picture = std::make_shared<Picture>();
    picture->width = int(image.width);
    picture->height = int(image.height);
    // Read before the next line replaces image.format, which until then describes the file.
    // PNG_IMAGE_SIZE below needs the new format to count four bytes a pixel.
    picture->hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    picture->rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture->rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return nullptr;
    }
    return picture;
}

// Resources are not removed one by one, so a handle stays right until Shutdown or hand::Reset
// empties the table and numbering starts at 0 again.
plat::Handle Add(Resource resource)
{
    s.resources.push_back(std::move(resource));
    return plat::Handle(s.resources.size() - 1);
}

int KeyIndex(plat::Key key)
{
    const int k = int(key);
    return k >= 0 && k < KeyCount ? k : -1;
}

}  // namespace

namespace plat {

void SetWindowed(bool) {}

void SetScreenMode(int width, int height, int depth, int)
{
    s.width = width;
    s.height = height;
    s.depth = depth;
}

void SetLogFile(bool) {}

// Shows from the next ClearScreen on; the colour already in the back buffer stays.
void SetBackgroundColour(int r, int g, int b)
{
    s.background = MakeColour(r, g, b);
    Log(fake::Op::SetBackgroundColour).value = int(s.background);
}

void SetWindowTitle(const char*) {}

int Init()
{
    const int result = s.initFails ? -1 : 0;
    Log(fake::Op::Init).value = result;
    if (result != 0) return result;
    // A new window: a black back buffer, nothing presented, no close pending.
    s.initialised = true;
    s.back = Screen{};
    s.presented = Screen{};
    s.presentedAny = false;
    s.quit = false;
    return 0;
}

void SetDrawToBackBuffer() {}

void ClearScreen()
{
    Log(fake::Op::ClearScreen);
    // A copy, so a later SetBackgroundColour does not recolour this frame. The sounds played and
    // stopped are left alone: they are not part of the picture.
    s.back.frame.clearColour = s.background;
    s.back.frame.draws.clear();
    s.back.frame.texts.clear();
    s.back.layers.clear();
}

void Flip()
{
    Log(fake::Op::Flip);
    // Copied, not moved: draws and texts stay in the back buffer, so a frame flipped without a
    // ClearScreen shows them again beneath its own. The sound lists cover one frame and are
    // emptied below.
    s.presented = s.back;
    s.presented.width = s.width;
    s.presented.height = s.height;
    s.presentedAny = true;
    s.back.frame.played.clear();
    s.back.frame.stopped.clear();
    s.flips++;
    // With flips now 10, the calls of frames 2 to 9 stay. Calls are appended in frame order, so
    // everything before the first one to keep is old and can go in one erase.
    const auto kept = std::find_if(s.calls.begin(), s.calls.end(), [](const fake::Call& c) {
        return c.frame >= s.flips - fake::KeptFrames;
    });
    s.calls.erase(s.calls.begin(), kept);
}

int PumpMessages()
{
    s.tapped = 0;
    std::fill(std::begin(s.keyTapped), std::end(s.keyTapped), false);
    for (; !s.queue.empty(); s.queue.pop_front()) {
        const Event& e = s.queue.front();
        switch (e.kind) {
        case Event::Move:
            s.cursorX = e.x;
            s.cursorY = e.y;
            break;
        case Event::Buttons:
            // Must come before held is replaced, as it picks out the buttons newly down: with 1
            // held and 3 arriving, 3 & ~1 = 2. A press and release within one pump end with held 0
            // but tapped 1.
            s.tapped |= e.buttons & ~s.held;
            s.held = e.buttons;
            break;
        case Event::KeyChange:
            s.keyHeld[e.key] = e.down;
            if (e.down) s.keyTapped[e.key] = true;
            break;
        case Event::Quit: s.quit = true; break;
        case Event::Mute: s.muted = !s.muted; break;
        }
    }
    // The quit flag stays set until Init or hand::Reset, so later pumps return -1 too.
    const int result = s.quit ? -1 : 0;
    Log(fake::Op::PumpMessages).value = result;
    return result;
}

// Frees the handles and puts the settings back, but keeps the presented frame, the call log, the
// flip count and the input, so a test can still read them once the game has ended.
void Shutdown()
{
    Log(fake::Op::Shutdown);
    s.initialised = false;
    s.resources.clear();
    s.width = s.height = s.depth = 0;
    s.background = 0;
    s.fontSize = 16;
}

void RunFrames(bool (*frame)(), void (*end)())
{
    while (frame()) {
    }
    end();
}

Handle LoadImage(const char* path)
{
    // Holding this reference to the end is sound because neither Decode nor Add logs a call.
    fake::Call& call = Log(fake::Op::LoadImage);
    call.path = path ? path : "";
    std::shared_ptr<const Picture> picture = Decode(path);
    if (!picture) return NoHandle;
    Resource r;
    r.picture = picture;
    r.width = picture->width;
    r.height = picture->height;
    return call.handle = Add(std::move(r));
}

int LoadTiledImage(const char* path, int count, int across, int down, int tileW, int tileH,
                   Handle* out)
{
    fake::Call& call = Log(fake::Op::LoadTiledImage);
    call.path = path ? path : "";
    if (!out || count <= 0) return -1;
    // Done before the remaining checks, so a failure from here on leaves the whole set at
    // NoHandle.
    std::fill(out, out + count, NoHandle);
    if (across <= 0 || down <= 0 || tileW <= 0 || tileH <= 0) return -1;
    std::shared_ptr<const Picture> picture = Decode(path);
    if (!picture) return -1;
    // The start of every tile is checked before any is added, so a failed set leaves no resources
    // behind. In tiles 4 high, the third row starts at y = 8, outside a picture 7 high.
    for (int k = 0; k < count; k++)
        if ((k % across) * tileW >= picture->width || (k / across) * tileH >= picture->height)
            return -1;
    for (int k = 0; k < count; k++) {
        Resource r;
        r.picture = picture;
        r.left = (k % across) * tileW;
        r.top = (k / across) * tileH;
        // Tiles at the edge are clipped: in a picture 10 wide, a tile 4 wide starting at 8 becomes
        // 2 wide. The check above keeps the result at 1 or more.
        r.width = std::min(tileW, picture->width - r.left);
        r.height = std::min(tileH, picture->height - r.top);
        out[k] = Add(std::move(r));
    }
    call.handle = out[0];
    return 0;
}

bool IsImageReady(Handle image)
{
    const Resource* r = Find(image, Resource::Image);
    // A sound or an unknown handle reads as ready, so waiting on a failed load does not hang.
    return !r || !r->coming;
}

void DrawImage(int x, int y, Handle image, bool transparent)
{
    const Resource* r = Find(image, Resource::Image);
    fake::Draw draw{image, x, y, r ? r->width : 0, r ? r->height : 0, transparent, false};
    fake::Call& call = Log(fake::Op::DrawImage);
    call.handle = image;
    call.draw = draw;
    s.back.frame.draws.push_back(draw);
    if (r)
        s.back.layers.push_back({r->picture, r->left, r->top, r->width, r->height, x, y,
                                 r->width, r->height, transparent});
}

void DrawStretchedImage(int left, int top, int right, int bottom, Handle image, bool transparent)
{
    const Resource* r = Find(image, Resource::Image);
    fake::Draw draw{image, left, top, right - left, bottom - top, transparent, true};
    fake::Call& call = Log(fake::Op::DrawStretchedImage);
    call.handle = image;
    call.draw = draw;
    s.back.frame.draws.push_back(draw);
    // An empty or reversed rectangle is logged with its zero or negative size but gets no layer,
    // since PresentedPixel divides by the layer's width and height.
    if (r && right > left && bottom > top)
        s.back.layers.push_back({r->picture, r->left, r->top, r->width, r->height, left, top,
                                 right - left, bottom - top, transparent});
}

void FillRectangle(int left, int top, int right, int bottom, Colour colour)
{
    fake::Draw draw{NoHandle, left, top, right - left, bottom - top, false, false, true, colour};
    fake::Call& call = Log(fake::Op::FillRectangle);
    call.draw = draw;
    s.back.frame.draws.push_back(draw);
    // The null picture marks the layer as a fill, and the mask keeps its colour in the 0x00RRGGBB
    // form that PresentedPixel returns.
    if (right > left && bottom > top)
        s.back.layers.push_back({nullptr, 0, 0, 0, 0, left, top, right - left, bottom - top, false,
                                 colour & 0xffffff});
}

void SetFontSize(int pixels)
{
    s.fontSize = pixels;
    Log(fake::Op::SetFontSize).value = pixels;
}

Colour MakeColour(int r, int g, int b)
{
    return Colour(r & 0xff) << 16 | Colour(g & 0xff) << 8 | Colour(b & 0xff);
}

void DrawText(int x, int y, const char* text, Colour colour)
{
    fake::Text t{x, y, text ? text : "", colour, s.fontSize};
    // The log takes a copy first; the frame then takes the string itself, after which t no longer
    // holds the text.
    Log(fake::Op::DrawText).text = t;
    s.back.frame.texts.push_back(std::move(t));
}

void DrawFormattedText(int x, int y, Colour colour, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer results are cut to 1023 bytes. DrawText then does the logging, so tests see
    // Op::DrawText.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DrawText(x, y, text, colour);
}

int GetTextWidth(const char* text, int length)
{
    if (!text || length <= 0) return 0;
    // The length is in bytes, not characters. strnlen stops at an earlier terminator, and text
    // without one is not read beyond the length.
    return fake::TextWidth(std::string_view(text, strnlen(text, size_t(length))), s.fontSize);
}

void GetScreenState(int* width, int* height, int* depth)
{
    if (width) *width = s.width;
    if (height) *height = s.height;
    if (depth) *depth = s.depth;
}

void GetCursorPosition(int* x, int* y)
{
    if (x) *x = s.cursorX;
    if (y) *y = s.cursorY;
}

int GetMouseButtons()
{
    return s.held | s.tapped;
}

int IsKeyDown(Key key)
{
    const int k = KeyIndex(key);
    return k >= 0 && (s.keyHeld[k] || s.keyTapped[k]);
}

Handle LoadSound(const char* path, int)
{
    fake::Call& call = Log(fake::Op::LoadSound);
    call.path = path ? path : "";
    if (!IsRegularFile(path)) return NoHandle;
    Resource r;
    r.kind = Resource::Sound;
    return call.handle = Add(std::move(r));
}

void PlaySound(Handle sound)
{
    Log(fake::Op::PlaySound).handle = sound;
    s.back.frame.played.push_back(sound);
    if (Resource* r = Find(sound, Resource::Sound)) r->playing = true;
}

int IsSoundPlaying(Handle sound)
{
    const Resource* r = Find(sound, Resource::Sound);
    // A started sound reads 1 until StopSound or FinishSound; the passing of time does not end it.
    return r ? int(r->playing) : -1;
}

void StopSound(Handle sound)
{
    Log(fake::Op::StopSound).handle = sound;
    s.back.frame.stopped.push_back(sound);
    if (Resource* r = Find(sound, Resource::Sound)) r->playing = false;
}

bool IsMusicMuted()
{
    return s.muted;
}

int32_t GetMilliseconds()
{
    return s.clock;
}

int32_t GetRandom(int32_t n)
{
    if (n <= 0) return 0;
    // Both ends are included, so n = 5 gives 0 to 5, six values. For n of 0 or less the generator
    // is not advanced.
    return std::uniform_int_distribution<int32_t>(0, n)(s.random);
}

}  // namespace plat

namespace fake {

const Frame& Presented()
{
    return s.presented.frame;
}

int Flips()
{
    return s.flips;
}

const std::vector<Call>& Calls()
{
    return s.calls;
}

std::vector<Call> CallsOfFrame(int n)
{
    std::vector<Call> out;
    for (const Call& c : s.calls)
        if (c.frame == n) out.push_back(c);
    return out;
}

int TextWidth(std::string_view text, int size)
{
    int width = 0;
    // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative and pass
    // the first test. At size 16, "a" followed by a two-byte character is 8 + 16 = 24.
    for (unsigned char c : text) {
        if (c < 0x80)
            width += size / 2;
        else if (c >= 0xc0)   // a lead byte; continuation bytes add nothing
            width += size;
    }
    return width;
}

void SetInitFails(bool fails)
{
    s.initFails = fails;
}

void SeedRandom(uint32_t seed)
{
    s.random.seed(seed);
}

void FinishSound(plat::Handle sound)
{
    if (Resource* r = Find(sound, Resource::Sound)) r->playing = false;
}

void PressMuteKey()
{
    s.queue.push_back({Event::Mute});
}

void SetImageComing(plat::Handle image, bool coming)
{
    if (Resource* r = Find(image, Resource::Image)) r->coming = coming;
}

}  // namespace fake

namespace hand {

void Reset()
{
    s = State{};
}

void MoveCursor(int x, int y)
{
    s.queue.push_back({Event::Move, x, y});
}

void SetButtons(int buttons)
{
    s.queue.push_back({Event::Buttons, 0, 0, buttons});
}

void SetKey(plat::Key key, bool down)
{
    const int k = KeyIndex(key);
    // A key out of range is dropped here, so PumpMessages can index its key arrays without
    // checking.
    if (k >= 0) s.queue.push_back({Event::KeyChange, 0, 0, 0, k, down});
}

void RequestQuit()
{
    s.queue.push_back({Event::Quit});
}

void SetMilliseconds(int32_t ms)
{
    s.clock = ms;
}

// Works out one pixel on request: starts from the clear colour and goes through the layers in
// drawing order, so later ones cover or blend with earlier ones. Places off the screen read 0.
uint32_t PresentedPixel(int x, int y)
{
    const Screen& p = s.presented;
    if (!s.presentedAny || x < 0 || y < 0 || x >= p.width || y >= p.height) return 0;
    uint32_t out = p.frame.clearColour;
    for (const Layer& l : p.layers) {
        if (x < l.left || y < l.top || x >= l.left + l.width || y >= l.top + l.height) continue;
        if (!l.picture) {
            out = l.fill;
            continue;
        }
        // Nearest neighbour, as the real stretch does.
        const int64_t u = l.srcLeft + int64_t(x - l.left) * l.srcWidth / l.width;
        // The division rounds down and the offset is at most height - 1, so v stays inside the
        // source part, as u does. Across, a picture 2 wide stretched to 8 gives 3 * 2 / 8 = 0 and
        // 4 * 2 / 8 = 1.
        const int64_t v = l.srcTop + int64_t(y - l.top) * l.srcHeight / l.height;
        const uint8_t* px = &l.picture->rgba[size_t(v * l.picture->width + u) * 4];
        const uint32_t rgb = uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
        if (!l.transparent) {
            out = rgb;
        } else if (l.picture->hasAlpha) {
            const uint32_t a = px[3];
            uint32_t blended = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t src = rgb >> shift & 0xff, dst = out >> shift & 0xff;
                // Adding 127 rounds to the nearest value: src 200 over dst 100 at alpha 128 is
                // (25600 + 12700 + 127) / 255 = 150. Alpha 255 gives src exactly and alpha 0 gives
                // dst.
                blended |= (src * a + dst * (255 - a) + 127) / 255 << shift;
            }
            out = blended;
        } else if (rgb != 0) {   // exact black is the colour key
            out = rgb;
        }
    }
    return out;
}

}  // namespace hand
