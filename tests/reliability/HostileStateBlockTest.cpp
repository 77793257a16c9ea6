#include "HostStateTools.h"
#include "TollvaneVst3Ids.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// State blocks shaped to hurt a host, handed to the built bundle's component as a project file would
// hand them, on a thread with a 1 MB stack: the default for a thread on Windows.

using HostStateTools::processorBlock;

namespace
{
std::string documentHolding (const std::string& inside)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters><PARAM id=\"decay\" value=\"2.5\"/>"
           + inside + "</Parameters>";
}

std::string repeated (const std::string& unit, int count)
{
    std::string text;

    for (int i = 0; i < count; ++i)
        text += unit;

    return text;
}

void runWithStackOf (size_t stackBytes, std::function<void()> fn)
{
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, stackBytes);

    pthread_t thread;
    const auto body = [] (void* f) -> void*
    {
        (*static_cast<std::function<void()>*> (f)) ();
        return nullptr;
    };

    ASSERT_EQ (pthread_create (&thread, &attributes, body, &fn), 0);
    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);
}
} // namespace

TEST (HostileStateBlock, DeepOrWideBlocksAreRefusedWithoutHarm)
{
    Vst3PluginHost host;
    ASSERT_TRUE (host.isReady()) << host.getError();

    // Decay 2.0 and the rest at their defaults: a refused block keeps it, an accepted one sets 2.5.
    ASSERT_TRUE (host.setState (processorBlock ("<Parameters><PARAM id=\"decay\" value=\"2.0\"/></Parameters>")));
    const auto before = host.getState();

    std::string manyAttributes ("<X");

    for (int i = 0; i < 100000; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"\"";

    const std::pair<const char*, std::string> texts[] {
        { "3,300 levels", documentHolding (repeated ("<a>", 3300) + repeated ("</a>", 3300)) },
        { "100,000 levels", documentHolding (repeated ("<a>", 100000) + repeated ("</a>", 100000)) },
        { "100,000 attributes on one element", documentHolding (manyAttributes + "/>") },
    };

    for (const auto& [name, text] : texts)
    {
        SCOPED_TRACE (name);
        const auto block = processorBlock (text);
        std::vector<char> after;

        runWithStackOf (1 << 20, [&]
        {
            host.setState (block);
            after = host.getState();
        });

        EXPECT_EQ (after, before);
        EXPECT_NEAR (host.getParameter (TollvaneVst3Ids::decay), 1.0 / 7.0, 1.0e-6);
    }

    // At the bounds, 64 levels and 64 attributes, a block restores on the same small stack.
    std::string attributesAtBound ("<X");

    for (int i = 0; i < 64; ++i)
        attributesAtBound += " a" + std::to_string (i) + "=\"\"";

    const auto atBounds = processorBlock (documentHolding (repeated ("<a>", 63) + repeated ("</a>", 63)
                                                           + attributesAtBound + "/>"));
    std::vector<char> saved;

    runWithStackOf (1 << 20, [&]
    {
        host.setState (atBounds);
        saved = host.getState();
    });

    EXPECT_NEAR (host.getParameter (TollvaneVst3Ids::decay), 1.5 / 7.0, 1.0e-6);
    EXPECT_NE (saved, before);
}
