#pragma once

/// @file
/// What the shared libraries show: their public classes and functions. Everything
/// else is built hidden, so the engine's internals are no one's API.

/// Marks a class or function as the libraries' API.
#define NAVORIN_EXPORT __attribute__((visibility("default")))
