// What the button table and the edit-field table share: rows 1 to count
// in use, each owned by a window and named by an id unique within it.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "window/window.h"

namespace controls::detail {

// The row (1..count) of the current window's entry with that id, or 0.
template <typename Entry, std::size_t N>
int RowOfId(const std::array<Entry, N>& rows, int count, int id) {
  const int current = window::WindowCurrent();
  if (window::CurrentWindowEntry() == nullptr) return 0;
  for (int row = 1; row <= count; ++row) {
    if (rows[row - 1].Id == id && rows[row - 1].Window == current) return row;
  }
  return 0;
}

// Calls close(row) for the current window's entry with that id or, for id
// 0, for each of its entries.
template <typename Entry, std::size_t N, typename Close>
void RowsOfIdClose(const std::array<Entry, N>& rows, int count, int id, Close close) {
  const int current = window::WindowCurrent();
  if (window::CurrentWindowEntry() == nullptr) return;
  if (id != 0) {
    if (const int row = RowOfId(rows, count, id)) close(row);
    return;
  }
  // From the last row down, so the rows of other windows keep their order.
  for (int row = count; row >= 1; --row) {
    if (rows[row - 1].Window == current) close(row);
  }
}

// Drops a row: every later row moves down one place.
template <typename Entry, std::size_t N>
void RowDrop(std::array<Entry, N>& rows, int& count, int row) {
  std::move(rows.begin() + row, rows.begin() + count, rows.begin() + row - 1);
  rows[--count] = Entry{};
}

}  // namespace controls::detail
