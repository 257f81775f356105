// SPDX-License-Identifier: MIT
// Memory from malloc, released with its one owner. The programs use no C++
// runtime beyond this, so that they start as fast as a C program.
#pragma once

#include <cstdlib>

template <typename item>
struct owned {
  item *data;
  // Room for `count` items, or null when memory ran out.
  static owned room(size_t count) {
    return owned(static_cast<item *>(std::malloc(count * sizeof(item))));
  }
  explicit owned(item *taken) : data(taken) {}
  owned(owned &&other) noexcept : data(other.data) { other.data = nullptr; }
  owned(const owned &) = delete;
  owned &operator=(const owned &) = delete;
  owned &operator=(owned &&) = delete;
  ~owned() { std::free(data); }
};
