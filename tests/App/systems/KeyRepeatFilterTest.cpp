#include "systems/KeyRepeatFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const int P = 2; // key press
const int R = 3; // key release

struct Event {
    int type;
    int key;
    unsigned long time;
};

struct Case {
    const char* name;
    std::vector<Event> in;
    /// flush() after the input, as the listener does when nothing follows in time.
    bool flushAtEnd;
    std::vector<std::pair<int, int>> out;
};

TEST(KeyRepeatFilterTest, ServerRepeatsBecomePressesAndRealReleasesPass) {
    const Case cases[] = {
        {"a click", {{P, 10, 100}, {R, 10, 180}}, true, {{P, 10}, {R, 10}}},
        {"a release waits for what follows", {{P, 10, 100}, {R, 10, 180}}, false, {{P, 10}}},
        {"a held key repeats as presses",
         {{P, 10, 100}, {R, 10, 600}, {P, 10, 600}, {R, 10, 630}, {P, 10, 630}, {R, 10, 700}},
         true,
         {{P, 10}, {P, 10}, {P, 10}, {R, 10}}},
        {"a fast second press at another time is a second click",
         {{P, 10, 100}, {R, 10, 150}, {P, 10, 151}, {R, 10, 200}},
         true,
         {{P, 10}, {R, 10}, {P, 10}, {R, 10}}},
        {"another key at the same time is no repeat",
         {{P, 10, 100}, {R, 10, 150}, {P, 11, 150}},
         true,
         {{P, 10}, {R, 10}, {P, 11}}},
        {"a release before another release is given first",
         {{P, 10, 100}, {P, 11, 110}, {R, 10, 150}, {R, 11, 160}},
         true,
         {{P, 10}, {P, 11}, {R, 10}, {R, 11}}},
        {"other event types pass after the held release",
         {{R, 10, 150}, {4, 1, 150}},
         false,
         {{R, 10}, {4, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, int>> out;
        KeyRepeatFilter filter([&out](int type, int key) { out.emplace_back(type, key); });
        for (const Event& e : c.in)
            filter.push(e.type, e.key, e.time);
        if (c.flushAtEnd)
            filter.flush();
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(filter.hasPending(), !c.flushAtEnd && !c.in.empty() && c.in.back().type == R);
    }
}

} // namespace
