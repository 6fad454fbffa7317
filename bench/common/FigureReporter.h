#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchfigures {

/// Console output that also keeps each benchmark's figures by run name (".../real_time/threads:4",
/// without any aggregate suffix), so the ratio lines a bench prints at the end read the same
/// with or without --benchmark_repetitions and --benchmark_report_aggregates_only: the median
/// aggregate wins where there is one, otherwise the last repetition.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            Figures& figures = m_figures[run.run_name.str()];
            if (figures.fromMedian && !median)
                continue;
            figures.fromMedian = median;
            figures.realTime = run.GetAdjustedRealTime();
            const auto rate = run.counters.find("items_per_second");
            figures.itemsPerSecond = rate != run.counters.end() ? rate->second.value : 0;
        }
        ConsoleReporter::ReportRuns(runs);
    }

protected:
    /// Items per second of the run whose name starts with `prefix` and contains `part`; 0 if none.
    double rate(const std::string& prefix, const std::string& part = std::string()) const {
        const Figures* figures = find(prefix, part);
        return figures ? figures->itemsPerSecond : 0;
    }
    /// Real time per iteration, in the run's time unit; 0 if none.
    double time(const std::string& prefix, const std::string& part = std::string()) const {
        const Figures* figures = find(prefix, part);
        return figures ? figures->realTime : 0;
    }

private:
    struct Figures {
        double realTime = 0;
        double itemsPerSecond = 0;
        bool fromMedian = false;
    };
    const Figures* find(const std::string& prefix, const std::string& part) const {
        for (const auto& entry : m_figures) {
            const std::string& name = entry.first;
            if (name.rfind(prefix, 0) == 0 &&
                (name.size() == prefix.size() || name[prefix.size()] == '/') &&
                (part.empty() || name.find(part) != std::string::npos))
                return &entry.second;
        }
        return nullptr;
    }
    std::map<std::string, Figures> m_figures;
};

} // namespace benchfigures
