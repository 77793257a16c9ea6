#include "Vst3PluginHost.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

// Xlib defines macros such as None and Bool: include it after everything else.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace Steinberg;

namespace
{
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/*  What a Linux host hands a plug-in view through setFrame: the frame that it asks to resize the
    window, and the run loop on which the view registers its file descriptors and timers. The host
    (this test) drives the loop: it polls the descriptors and calls the handlers on its own thread.
*/
class HostFrame final : public IPlugFrame,
                        public Linux::IRunLoop
{
public:
    //==============================================================================
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            return hand (static_cast<IPlugFrame*> (this), obj);

        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
            return hand (static_cast<Linux::IRunLoop*> (this), obj);

        *obj = nullptr;
        return kNoInterface;
    }

    // The frame lives on the test's stack; the count only shows whether the plug-in lets go of it.
    uint32 PLUGIN_API addRef() override  { return ++references; }
    uint32 PLUGIN_API release() override { return --references; }

    //==============================================================================
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;

        resizeRequests.push_back (*newSize);

        if (onResize)
            onResize (*newSize);

        return view->onSize (newSize);
    }

    //==============================================================================
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;

        handlers.push_back ({ handler, fd });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        const auto before = handlers.size();
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(),
                                        [handler] (const auto& h) { return h.handler == handler; }),
                        handlers.end());
        return handlers.size() < before ? kResultOk : kInvalidArgument;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr || milliseconds == 0)
            return kInvalidArgument;

        const auto interval = std::chrono::milliseconds (milliseconds);
        timers.push_back ({ handler, interval, Clock::now() + interval });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        const auto before = timers.size();
        timers.erase (std::remove_if (timers.begin(), timers.end(),
                                      [handler] (const auto& t) { return t.handler == handler; }),
                      timers.end());
        return timers.size() < before ? kResultOk : kInvalidArgument;
    }

    //==============================================================================
    /** One turn of the host's loop: waits up to the given time for a descriptor or a timer, then
        calls whatever is due. Handlers may unregister others from their callbacks, so each call
        first checks that its registration still stands.
    */
    void runOnce (std::chrono::milliseconds maxWait)
    {
        const auto snapshot = handlers;
        std::vector<pollfd> fds;

        for (const auto& h : snapshot)
            fds.push_back ({ h.fd, POLLIN, 0 });

        auto wait = maxWait;

        for (const auto& t : timers)
            wait = std::min (wait, std::max (0ms, std::chrono::duration_cast<std::chrono::milliseconds> (t.due - Clock::now())));

        if (poll (fds.data(), (nfds_t) fds.size(), (int) wait.count()) > 0)
        {
            for (size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isRegistered (snapshot[i]))
                    snapshot[i].handler->onFDIsSet (snapshot[i].fd);
        }

        const auto now = Clock::now();
        const auto dueTimers = timers;

        for (const auto& t : dueTimers)
        {
            if (t.due > now)
                continue;

            const auto stillThere = std::find_if (timers.begin(), timers.end(),
                                                  [&t] (const auto& other) { return other.handler == t.handler; });

            if (stillThere != timers.end())
            {
                stillThere->due = now + stillThere->interval;
                t.handler->onTimer();
            }
        }
    }

    /** Drives the loop until the condition holds or the time is up; answers the condition. */
    bool runUntil (const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
    {
        const auto end = Clock::now() + limit;

        while (! condition())
        {
            if (Clock::now() >= end)
                return false;

            runOnce (10ms);
        }

        return true;
    }

    size_t numEventHandlers() const { return handlers.size(); }
    size_t numTimers() const        { return timers.size(); }
    uint32 numReferences() const    { return references; }

    std::vector<ViewRect> resizeRequests;
    std::function<void (const ViewRect&)> onResize;

private:
    struct Handler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };

    template <typename Interface>
    tresult hand (Interface* face, void** obj)
    {
        addRef();
        *obj = face;
        return kResultOk;
    }

    bool isRegistered (const Handler& h) const
    {
        return std::any_of (handlers.begin(), handlers.end(),
                            [&h] (const auto& other) { return other.handler == h.handler && other.fd == h.fd; });
    }

    std::vector<Handler> handlers;
    std::vector<Timer> timers;
    std::atomic<uint32> references { 1 };
};

//==============================================================================
// The host's side of the X server: its own connection and the window it embeds the view in.
class HostWindow final
{
public:
    HostWindow()
        : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;

        XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });

        // A bare X server has no window manager, so nothing has created the atoms one would; the
        // plug-in only looks them up and fails with BadAtom when they are missing.
        for (const auto* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL" })
            XInternAtom (display, atom, False);

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 500, 240, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~HostWindow()
    {
        if (display == nullptr)
            return;

        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    bool isOpen() const { return display != nullptr; }
    void* handle() const { return reinterpret_cast<void*> (window); }

    void resize (int width, int height)
    {
        XResizeWindow (display, window, (unsigned int) width, (unsigned int) height);
        XSync (display, False);
    }

    std::vector<::Window> children() const
    {
        XSync (display, False);

        ::Window root = 0, parent = 0;
        ::Window* list = nullptr;
        unsigned int count = 0;
        std::vector<::Window> result;

        if (XQueryTree (display, window, &root, &parent, &list, &count) != 0)
        {
            result.assign (list, list + count);
            XFree (list);
        }

        return result;
    }

    // The one child window the view put into ours, once it is mapped (0 until then).
    ::Window mappedChild() const
    {
        const auto all = children();

        if (all.size() != 1)
            return 0;

        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, all.front(), &attributes) == 0 || attributes.map_state != IsViewable)
            return 0;

        return all.front();
    }

    std::pair<int, int> sizeOf (::Window w) const
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, w, &attributes);
        return { attributes.width, attributes.height };
    }

    // The window's pixel as 0xRRGGBB (the test server runs at 24-bit depth).
    std::uint32_t pixelAt (::Window w, int x, int y) const
    {
        auto* image = XGetImage (display, w, x, y, 1, 1, AllPlanes, ZPixmap);

        if (image == nullptr)
            return 0xffffffffu;

        const auto pixel = (std::uint32_t) XGetPixel (image, 0, 0) & 0xffffffu;
        XDestroyImage (image);
        return pixel;
    }

    // Every pixel of a window, row by row, as 0xRRGGBB; empty when the window is not wholly visible.
    std::vector<std::uint32_t> image (::Window w) const
    {
        const auto [width, height] = sizeOf (w);
        std::vector<std::uint32_t> pixels;
        auto* picture = XGetImage (display, w, 0, 0, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);

        if (picture == nullptr)
            return pixels;

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back ((std::uint32_t) XGetPixel (picture, x, y) & 0xffffffu);

        XDestroyImage (picture);
        return pixels;
    }

private:
    ::Display* display = nullptr;
    ::Window window = 0;
};

//==============================================================================
class EditorView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (window.isOpen()) << "no X display: run this test through run-in-xvfb.sh";
        ASSERT_TRUE (host.isReady()) << host.getError();

        frame.onResize = [this] (const ViewRect& r) { window.resize (r.getWidth(), r.getHeight()); };
    }

    IPlugView* createView() const
    {
        return host.getController()->createView (Vst::ViewType::kEditor);
    }

    // Attaches the view as a Linux host does and drives the run loop until the editor shows.
    void attach (IPlugView& view)
    {
        ASSERT_EQ (view.isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
        ASSERT_EQ (view.setFrame (&frame), kResultOk);
        ASSERT_EQ (view.attached (window.handle(), kPlatformTypeX11EmbedWindowID), kResultTrue);

        // The view's X connection and its message queue now run on this run loop.
        EXPECT_GT (frame.numEventHandlers(), 0u);

        // Painted through the host's loop: the editor's background, and a combo box's body.
        const auto painted = frame.runUntil ([this]
        {
            const auto child = window.mappedChild();
            return child != 0 && window.pixelAt (child, 250, 151) == 0x030008u
                              && window.pixelAt (child, 120, 60) == 0x08020cu;
        });
        ASSERT_TRUE (painted) << "the editor never showed in the host's window";

        const auto [width, height] = window.sizeOf (window.mappedChild());
        EXPECT_EQ (width, 500);
        EXPECT_EQ (height, 240);
    }

    // Closes the view as a Linux host does and checks that nothing of it stays behind.
    void closeAndRelease (IPlugView* view)
    {
        EXPECT_EQ (view->removed(), kResultOk);
        EXPECT_EQ (frame.numEventHandlers(), 0u);
        EXPECT_EQ (frame.numTimers(), 0u);
        EXPECT_TRUE (frame.runUntil ([this] { return window.children().empty(); }))
            << "the view's window outlived the view";

        EXPECT_EQ (view->setFrame (nullptr), kResultOk);
        EXPECT_EQ (view->release(), 0u) << "someone still holds the view";
        EXPECT_EQ (frame.numReferences(), 1u) << "the plug-in kept a reference to the host's frame";
    }

    static void expectSize (IPlugView& view, int width, int height)
    {
        ViewRect size;
        ASSERT_EQ (view.getSize (&size), kResultTrue);
        EXPECT_EQ (size.getWidth(), width);
        EXPECT_EQ (size.getHeight(), height);
    }

    // Declared first so that the instance goes only after the window and the loop are done.
    Vst3PluginHost host;
    HostWindow window;
    HostFrame frame;
};
} // namespace

TEST_F (EditorView, OpensAtItsFixedSizeAndCannotBeResized)
{
    auto* view = createView();
    ASSERT_NE (view, nullptr);

    expectSize (*view, 500, 240);
    EXPECT_EQ (view->canResize(), kResultFalse);

    attach (*view);

    expectSize (*view, 500, 240);
    EXPECT_EQ (view->canResize(), kResultFalse);

    for (const auto& request : frame.resizeRequests)
    {
        EXPECT_EQ (request.getWidth(), 500);
        EXPECT_EQ (request.getHeight(), 240);
    }

    // Asked about any other size, the view answers with its own.
    for (const auto& [width, height] : { std::pair (800, 600), std::pair (100, 50), std::pair (500, 241) })
    {
        SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height));
        ViewRect proposed (10, 20, 10 + width, 20 + height);
        EXPECT_EQ (view->checkSizeConstraint (&proposed), kResultTrue);
        EXPECT_EQ (proposed.getWidth(), 500);
        EXPECT_EQ (proposed.getHeight(), 240);
    }

    closeAndRelease (view);
}

TEST_F (EditorView, ReopensAfterClosingAndIsNeverOpenTwice)
{
    auto* first = createView();
    ASSERT_NE (first, nullptr);
    attach (*first);

    // One editor per instance: no second view while the first is open.
    auto* second = createView();
    EXPECT_EQ (second, nullptr);

    if (second != nullptr)
        second->release();

    closeAndRelease (first);

    // Only a view that was really released makes room for a new one.
    auto* reopened = createView();
    ASSERT_NE (reopened, nullptr);
    attach (*reopened);
    expectSize (*reopened, 500, 240);
    closeAndRelease (reopened);
}

TEST_F (EditorView, OnSizeWithAnotherSizeLeavesTheEditorAsItIs)
{
    auto* view = createView();
    ASSERT_NE (view, nullptr);
    attach (*view);

    const auto child = window.mappedChild();
    const auto picture = window.image (child);
    ASSERT_EQ (picture.size(), 500u * 240u);

    // A partial repaint may round a blended pixel one step differently; moved or resized controls
    // change far more than that.
    const auto editorUnchanged = [&]
    {
        const auto now = window.image (child);

        return window.sizeOf (child) == std::pair (500, 240) && now.size() == picture.size()
            && std::equal (now.begin(), now.end(), picture.begin(), [] (std::uint32_t a, std::uint32_t b)
               {
                   for (int shift = 0; shift < 24; shift += 8)
                       if (std::abs ((int) ((a >> shift) & 0xffu) - (int) ((b >> shift) & 0xffu)) > 2)
                           return false;

                   return true;
               });
    };

    for (const auto& [width, height] : { std::pair (800, 600), std::pair (300, 120), std::pair (500, 241),
                                         std::pair (499, 240), std::pair (1, 1) })
    {
        SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height));

        // A host resizes its own window, then tells the view.
        window.resize (width, height);
        ViewRect requested (0, 0, width, height);
        EXPECT_EQ (view->onSize (&requested), kResultFalse);
        frame.runUntil ([] { return false; }, 300ms);

        expectSize (*view, 500, 240);

        // Back at the editor's size the whole editor is visible again: same size, same picture.
        window.resize (500, 240);
        EXPECT_TRUE (frame.runUntil (editorUnchanged, 2s)) << "the editor's size or its controls changed";

        ViewRect proposed (0, 0, width, height);
        EXPECT_EQ (view->checkSizeConstraint (&proposed), kResultTrue);
        EXPECT_EQ (proposed.getWidth(), 500);
        EXPECT_EQ (proposed.getHeight(), 240);
    }

    // The view's own size goes through, as JUCE's own timer sends it.
    ViewRect own;
    ASSERT_EQ (view->getSize (&own), kResultTrue);
    EXPECT_EQ (view->onSize (&own), kResultTrue);
    frame.runUntil ([] { return false; }, 100ms);
    expectSize (*view, 500, 240);
    EXPECT_TRUE (frame.runUntil (editorUnchanged, 2s));

    closeAndRelease (view);
}
