#include "common/interrupt.hpp"

#include <atomic>

#include "common/platform.hpp"

namespace quellix::interrupt {
namespace {

// More than the files any run holds open at once: quellix's three products,
// wscfetch's station file being saved and its configuration.
constexpr std::size_t kSlots = 64;
// Characters of an absolute name, its NUL included.
constexpr std::size_t kRoom = 4096;

enum SlotState : int {
  kFree = 0,
  kFilling = 1,  // its owner writes the name
  kLive = 2,     // the name is complete; its file may exist
  kTaken = 3,    // the handler removes the file: nobody writes the slot again
};

struct Slot {
  std::atomic<int> state{kFree};
  platform::NativeChar name[kRoom];
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free,
              "the handler may use only lock-free atomics");

Slot g_slots[kSlots];

// The program's interrupt state: a Hold is alive, the program is being ended,
// its end is settled, and the code of an interrupt that waits for the Hold to
// end (plus one, since Windows' Ctrl+C is 0), above those three bits.
constexpr unsigned kHeld = 1;
constexpr unsigned kEnding = 2;
constexpr unsigned kSettled = 4;
constexpr unsigned kCodeShift = 3;
std::atomic<unsigned> g_control{0};

std::atomic<LastWords> g_last_words{nullptr};
static_assert(std::atomic<LastWords>::is_always_lock_free);

void remove_live() noexcept {
  for (Slot& slot : g_slots) {
    int expected = kLive;
    if (slot.state.compare_exchange_strong(expected, kTaken)) {
      platform::remove_native_name(slot.name);
    }
  }
}

// The handler, on whatever thread the operating system runs it. Returns only when the
// interrupt is to wait for a Hold.
void on_interrupt(int code) {
  unsigned state = g_control.load();
  for (;;) {
    // Another thread is ending the program already.
    if ((state & kEnding) != 0) platform::wait_for_end();
    // The end is written as it will be: this interrupt is let go.
    if ((state & kSettled) != 0) return;
    if ((state & kHeld) != 0) {
      if ((state >> kCodeShift) != 0) return;  // one waits already
      const unsigned waiting = (static_cast<unsigned>(code) + 1) << kCodeShift;
      if (g_control.compare_exchange_weak(state, state | waiting)) return;
      continue;
    }
    if (g_control.compare_exchange_weak(state, state | kEnding)) break;
  }
  remove_live();
  if (const LastWords words = g_last_words.load(); words != nullptr) words(code);
  platform::end_by_interrupt(code);
}

}  // namespace

void install() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  platform::install_interrupt_handler(on_interrupt);
}

int remember(const std::string& path) noexcept {
  wait_if_ending();
  for (std::size_t i = 0; i < kSlots; ++i) {
    Slot& slot = g_slots[i];
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
    if (!platform::absolute_native_name(path, slot.name, kRoom)) {
      slot.state.store(kFree);
      return -1;
    }
    slot.state.store(kLive);
    if (ending()) {
      // The handler may have passed this slot before it was live.
      expected = kLive;
      slot.state.compare_exchange_strong(expected, kFree);
      wait_if_ending();
    }
    return static_cast<int>(i);
  }
  return -1;
}

void forget(int slot) noexcept {
  if (slot < 0 || static_cast<std::size_t>(slot) >= kSlots) return;
  int expected = kLive;
  g_slots[slot].state.compare_exchange_strong(expected, kFree);
}

bool ending() noexcept { return (g_control.load() & kEnding) != 0; }

void wait_if_ending() noexcept {
  if (ending()) platform::wait_for_end();
}

Hold::Hold() noexcept {
  unsigned state = g_control.load();
  for (;;) {
    if ((state & kEnding) != 0) platform::wait_for_end();
    if (g_control.compare_exchange_weak(state, state | kHeld)) return;
  }
}

Hold::~Hold() {
  const unsigned state = g_control.fetch_and(kSettled);
  // An interrupt that waited is delivered now, as if it came at this moment.
  if ((state >> kCodeShift) != 0 && (state & kSettled) == 0)
    platform::raise_interrupt(static_cast<int>(state >> kCodeShift) - 1);
}

void set_last_words(LastWords words) noexcept { g_last_words.store(words); }

void settle() noexcept {
  unsigned state = g_control.load();
  for (;;) {
    if ((state & kEnding) != 0) platform::wait_for_end();
    if (g_control.compare_exchange_weak(state, state | kSettled)) return;
  }
}

std::size_t live_count() noexcept {
  std::size_t n = 0;
  for (const Slot& slot : g_slots) n += slot.state.load() == kLive ? 1 : 0;
  return n;
}

}  // namespace quellix::interrupt
