/*
 * Holds the SDK version text as a compile-time constant.
 */
#pragma once

constexpr const char* kSdkVersion = "3.0.0.8";
