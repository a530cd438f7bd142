/*
 * Holds the single definition of g_partCalls, the call log that FakePane and FakePanel share.
 */
#include "ShellTestSupport.h"

QStringList g_partCalls;
