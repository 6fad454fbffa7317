#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace roundfigures {

/// The median of per-round figures (the mean of the middle two for an even count); 0 for none.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/// The value after `name` on the command line, or `fallback` where it is not given.
inline QString argument(const QStringList& args, const QString& name, const QString& fallback) {
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

/// Takes "--rounds N", this program's own option, off the command line: `rounds` becomes N (no
/// fewer than `least`) where it is given; the arguments left go to the benchmark library.
inline std::vector<char*> takeRounds(int argc, char** argv, int& rounds, int least) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(least, std::atoi(argv[++i]));
        else
            args.push_back(argv[i]);
    }
    return args;
}

} // namespace roundfigures
