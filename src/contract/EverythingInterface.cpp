/*
 * Out-of-line constructor and destructor of the file-search contract; each instance starts with no
 * Qt parent.
 */
#include "EverythingInterface.h"

EverythingInterface::EverythingInterface() : QObject(nullptr) {}

EverythingInterface::~EverythingInterface() = default;
