#pragma once

#include <array>
#include <cstddef>

/// The five DPI tables of the gaming mouse, eight steps each; read only once built.
class GameDpiTables {
public:
    static constexpr int kTableCount = 5;
    static constexpr int kStepCount = 8;
    using Table = std::array<int, kStepCount>;

    static const GameDpiTables& instance();
    /// Null for an index that names no table.
    const Table* table(int index) const;

private:
    GameDpiTables();
    std::array<Table, kTableCount> m_tables;
};
