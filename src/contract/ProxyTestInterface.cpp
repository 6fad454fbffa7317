/*
 * Out-of-line constructor and destructor of the proxy test contract; each instance starts with no
 * Qt parent.
 */
#include "ProxyTestInterface.h"

ProxyTestInterface::ProxyTestInterface() : QObject(nullptr) {}

ProxyTestInterface::~ProxyTestInterface() = default;
