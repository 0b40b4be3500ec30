// setenv and unsetenv, which the Windows C library lacks, so that the tests
// change their environment the same way everywhere. The Windows tree
// includes this in every test source.
#pragma once

extern "C" int setenv(const char* name, const char* value, int overwrite);
extern "C" int unsetenv(const char* name);
