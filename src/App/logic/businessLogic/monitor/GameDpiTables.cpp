/*
 * Builds five fixed eight-step DPI tables once, in a function-local static, and hands them out by
 * index. An index outside 0 to 4 gets null.
 */
#include "logic/businessLogic/monitor/GameDpiTables.h"

GameDpiTables::GameDpiTables()
    : m_tables{{{800, 1000, 1200, 1400, 1600, 1800, 2400, 3200},
                {800, 1200, 1600, 2000, 2400, 3200, 4000, 8000},
                {1200, 2000, 2400, 3000, 3600, 6400, 8000, 10000},
                {1200, 1600, 2400, 3200, 6400, 8000, 9000, 10000},
                {1200, 1600, 2400, 3200, 6400, 8000, 9600, 12000}}} {}

const GameDpiTables& GameDpiTables::instance() {
    // Built on first use; C++11 makes that initialisation happen once even across threads.
    static const GameDpiTables tables;
    return tables;
}

const GameDpiTables::Table* GameDpiTables::table(int index) const {
    if (index < 0 || index >= kTableCount)
        return nullptr;
    return &m_tables[std::size_t(index)];
}
