// SPDX-License-Identifier: MIT
// What a scope owns and releases on every way out of it: memory from malloc,
// and the module-level state of a run. The programs use no C++ runtime beyond
// this, so that they start as fast as a C program.
#pragma once

#include <cstdint>
#include <cstdlib>

// The first room of an array that grows by doubling as a list is read:
// enough that the allocator maps it from the system apart, so that each
// growth after it moves no bytes, and of its room only the pages used are
// ever touched.
constexpr size_t first_growing_bytes = size_t{1} << 20;

template <typename item>
struct owned {
  item *data = nullptr;
  // Room for `count` items, or null when memory ran out.
  static owned room(size_t count) {
    owned made;
    made.take(count);
    return made;
  }
  // Takes room for `count` items in place of any it held; false when memory
  // ran out or the size would overflow.
  bool take(size_t count) {
    std::free(data);
    data = count > SIZE_MAX / sizeof(item) ? nullptr
                                           : static_cast<item *>(std::malloc(count * sizeof(item)));
    return data != nullptr;
  }
  owned() = default;
  explicit owned(item *taken) : data(taken) {}
  owned(owned &&other) noexcept : data(other.data) { other.data = nullptr; }
  owned(const owned &) = delete;
  owned &operator=(const owned &) = delete;
  owned &operator=(owned &&) = delete;
  ~owned() { std::free(data); }
};

// Calls `release` on every way out of the scope that holds it: for the
// module-level state of a run.
template <void (*release)()>
struct released_on_exit {
  released_on_exit() = default;
  released_on_exit(const released_on_exit &) = delete;
  released_on_exit &operator=(const released_on_exit &) = delete;
  ~released_on_exit() { release(); }
};
