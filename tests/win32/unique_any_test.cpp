// SPDX-License-Identifier: MIT
// The owning holders: which of them hand out their value (release, put, addressof), and that
// moves, swaps and resets close each value once, at the right time.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "unique_any.h"
#include "unique_apartment.h"

namespace {

// Checks the holders at compile time and at run time. Concepts probe which members a holder
// offers, and static_asserts fix that per type. The tests then watch the resource itself, not the
// holder's word: a named event disappears with its last handle, a lock can be taken again once it
// is released, and COM reports whether the thread has left it. Each probe undoes its own effect,
// so asking does not change the answer.
template <typename T>
concept HandsOutRelease = requires(T& holder) { holder.release(); };
template <typename T>
concept HandsOutPut = requires(T& holder) { holder.put(); };
template <typename T>
concept HandsOutAddress = requires(T& holder) { holder.addressof(); };
// Stricter than the negation of HandsOutAll: a holder that offers just one of the three satisfies
// neither concept.
template <typename T>
concept HandsOutNothing = !HandsOutRelease<T> && !HandsOutPut<T> && !HandsOutAddress<T>;
template <typename T>
concept HandsOutAll = HandsOutRelease<T> && HandsOutPut<T> && HandsOutAddress<T>;
// Moves must be noexcept as well as present, since std::vector falls back on copying when a move
// may throw, and these types have no copy.
template <typename T>
concept MoveOnly = std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T> &&
                   !std::is_copy_constructible_v<T> && !std::is_copy_assignable_v<T> &&
                   std::is_nothrow_swappable_v<T>;

// A guard that handed out its lock would unlock it, or let it be released twice.
static_assert(HandsOutNothing<win32::srwlock_exclusive_guard>);
static_assert(HandsOutNothing<win32::srwlock_shared_guard>);
static_assert(HandsOutNothing<win32::critical_section_guard>);
static_assert(HandsOutNothing<win32::unique_apartment>);
static_assert(HandsOutAll<win32::unique_handle>);
static_assert(HandsOutAll<win32::unique_hfile>);
static_assert(HandsOutAll<win32::unique_hmodule>);
static_assert(HandsOutAll<win32::unique_hwnd>);

static_assert(MoveOnly<win32::unique_handle>);
static_assert(MoveOnly<win32::srwlock_exclusive_guard>);
static_assert(MoveOnly<win32::critical_section_guard>);
// The apartment is held to less than MoveOnly: move construction and no copy construction.
// Assignment is not checked here.
static_assert(std::is_nothrow_move_constructible_v<win32::unique_apartment> &&
              !std::is_copy_constructible_v<win32::unique_apartment>);

// Events named for this process, so that whether one still exists does not depend on a handle
// value, which another thread may be given again as soon as it is closed.
class EventNames {
 public:
  // A new event of the next name; its handle is the only one.
  HANDLE Create() {
    // The number is the count before the insertion, so the first event ends in .0 and matches
    // index 0 in Exists. The process id keeps test processes that run at the same time apart.
    names_.push_back(L"QuorlinUniqueAnyTest." + std::to_wstring(GetCurrentProcessId()) + L"." +
                     std::to_wstring(names_.size()));
    return CreateEventW(nullptr, TRUE, FALSE, names_.back().c_str());
  }
  // Whether the event made by the index'th Create is still open somewhere.
  bool Exists(size_t index) const {
    // Opening by name succeeds only while some handle keeps the event alive. The handle opened
    // here is closed at once, or the probe itself would keep the event in existence.
    const HANDLE opened = OpenEventW(SYNCHRONIZE, FALSE, names_[index].c_str());
    if (opened == nullptr) return false;
    CloseHandle(opened);
    return true;
  }

 private:
  std::vector<std::wstring> names_;
};

// Whether another thread could take the lock exclusively now.
bool IsFree(SRWLOCK* lock) {
  // An SRW lock is not recursive: the attempt also fails when the calling thread holds the lock,
  // so a test can ask about its own guards without a second thread.
  if (!TryAcquireSRWLockExclusive(lock)) return false;
  ReleaseSRWLockExclusive(lock);
  return true;
}

TEST(UniqueHandleTest, ResetClosesWhatWasHeld) {
  EventNames events;
  const HANDLE first = events.Create();
  const HANDLE second = events.Create();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  win32::unique_handle holder(first);
  // Event 0 has to be closed here and event 1 adopted, not duplicated, since the later reset must
  // make event 1 vanish too.
  holder.reset(second);
  EXPECT_FALSE(events.Exists(0));
  EXPECT_TRUE(events.Exists(1));
  holder.reset();
  EXPECT_FALSE(events.Exists(1));
  EXPECT_FALSE(holder);
  holder.reset();  // empty: closes nothing
}

TEST(UniqueHandleTest, MoveLeavesTheSourceEmptyAndClosesTheTargetsOldValue) {
  EventNames events;
  const HANDLE first = events.Create();
  win32::unique_handle a(first);
  win32::unique_handle b(std::move(a));
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(b.get(), first);
  win32::unique_handle c(events.Create());
  // The target already owns event 1. The assignment has to close that one and take over event 0
  // without closing it on the way.
  c = std::move(b);
  EXPECT_FALSE(events.Exists(1)) << "the target's old value";
  EXPECT_TRUE(events.Exists(0));
  EXPECT_EQ(b.get(), nullptr);
  c.reset();
  EXPECT_FALSE(events.Exists(0));
}

TEST(UniqueHandleTest, SwapExchangesAndClosesNothing) {
  EventNames events;
  const HANDLE first = events.Create();
  const HANDLE second = events.Create();
  win32::unique_handle a(first);
  {
    win32::unique_handle b(second);
    a.swap(b);
    EXPECT_EQ(a.get(), second);
    EXPECT_EQ(b.get(), first);
    EXPECT_TRUE(events.Exists(0));
    EXPECT_TRUE(events.Exists(1));
    using std::swap;
    // The unqualified call finds a swap that belongs to the holder, or std::swap if there is none.
    // This swap undoes the first and the next one repeats it, so b holds the first event when the
    // scope ends.
    swap(a, b);
    EXPECT_EQ(a.get(), first);
    swap(a, b);
  }
  EXPECT_FALSE(events.Exists(0)) << "closed by the holder it was swapped to";
  EXPECT_TRUE(events.Exists(1));
}

TEST(UniqueHandleTest, ReleaseHandsTheValueBackAndPutClosesFirst) {
  EventNames events;
  const HANDLE first = events.Create();
  win32::unique_handle holder(first);
  const HANDLE released = holder.release();
  EXPECT_EQ(released, first);
  EXPECT_FALSE(holder);
  EXPECT_TRUE(events.Exists(0)) << "the caller's now";
  // Takes the released handle back, so that put has something to close.
  holder.reset(released);
  // Returns the address of the emptied slot, for functions that deliver a handle through an out
  // parameter. What is stored through it belongs to the holder.
  HANDLE* out = holder.put();
  EXPECT_FALSE(events.Exists(0));
  EXPECT_EQ(*out, nullptr);
  *out = events.Create();
  EXPECT_TRUE(holder);
  holder.reset();
  EXPECT_FALSE(events.Exists(1));
}

// CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so this holder needs a
// different empty value from unique_handle.
TEST(UniqueHandleTest, TheFileHolderIsEmptyAtInvalidHandleValue) {
  win32::unique_hfile file;
  EXPECT_EQ(file.get(), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(file);
  file.reset(INVALID_HANDLE_VALUE);  // closes nothing
}

TEST(LockGuardTest, TheLockIsHeldUntilItsLastOwnerGoes) {
  SRWLOCK lock = SRWLOCK_INIT;
  {
    win32::srwlock_exclusive_guard outer;
    {
      auto guard = win32::LockExclusive(&lock);
      EXPECT_FALSE(IsFree(&lock));
      // Ownership moves to the outer guard. The end of the inner scope destroys an empty guard and
      // must leave the lock held.
      outer = std::move(guard);
      EXPECT_EQ(guard.get(), nullptr);
    }
    EXPECT_FALSE(IsFree(&lock)) << "the moved-from guard released nothing";
  }
  EXPECT_TRUE(IsFree(&lock));
}

TEST(LockGuardTest, SwapAndResetReleaseEachLockOnce) {
  SRWLOCK first = SRWLOCK_INIT;
  SRWLOCK second = SRWLOCK_INIT;
  auto a = win32::LockExclusive(&first);
  {
    auto b = win32::LockExclusive(&second);
    // Each guard now holds the other's lock, so the end of the scope releases first while second
    // stays with a.
    a.swap(b);
  }
  EXPECT_TRUE(IsFree(&first)) << "released by the guard it was swapped to";
  EXPECT_FALSE(IsFree(&second));
  a.reset();
  EXPECT_TRUE(IsFree(&second));
  a.reset();  // empty: releases nothing
}

TEST(LockGuardTest, SharedGuardsHoldTheLockShared) {
  SRWLOCK lock = SRWLOCK_INIT;
  {
    auto one = win32::LockShared(&lock);
    auto two = win32::LockShared(&lock);
    EXPECT_FALSE(IsFree(&lock));
    // The lock remains shared by the second guard, which is enough to refuse an exclusive attempt.
    one.reset();
    EXPECT_FALSE(IsFree(&lock));
  }
  EXPECT_TRUE(IsFree(&lock));
}

// CoInitializeEx answers S_OK only on a thread that is out of COM.
bool ThreadIsOutOfCom() {
  // Inside an apartment of the same model the call answers S_FALSE, and inside the other model
  // RPC_E_CHANGED_MODE. Success, S_FALSE included, has to be balanced by CoUninitialize; the
  // failure must not be.
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(hr)) CoUninitialize();
  return hr == S_OK;
}

TEST(UniqueApartmentTest, LeavesComOnceWhenMoved) {
  // A precondition: if the thread were already in COM, the first apartment would get S_FALSE and
  // the check at the end would fail too.
  ASSERT_TRUE(ThreadIsOutOfCom());
  {
    win32::unique_apartment a(COINIT_APARTMENTTHREADED);
    ASSERT_EQ(a.result(), S_OK);
    win32::unique_apartment b(std::move(a));
    EXPECT_EQ(a.result(), CO_E_NOTINITIALIZED);
    EXPECT_EQ(b.result(), S_OK);
    EXPECT_FALSE(ThreadIsOutOfCom());
  }
  EXPECT_TRUE(ThreadIsOutOfCom());
}

TEST(UniqueApartmentTest, SwappedApartmentsEachLeaveOnce) {
  {
    win32::unique_apartment first(COINIT_APARTMENTTHREADED);
    win32::unique_apartment again(COINIT_APARTMENTTHREADED);
    ASSERT_EQ(first.result(), S_OK);
    // A repeated entry with the same model counts as an entry of its own, so both holders owe a
    // CoUninitialize. The swap exchanges the results; one leave too few would keep the thread in
    // COM.
    ASSERT_EQ(again.result(), S_FALSE);
    first.swap(again);
    EXPECT_EQ(first.result(), S_FALSE);
    EXPECT_EQ(again.result(), S_OK);
  }
  EXPECT_TRUE(ThreadIsOutOfCom());
}

TEST(UniqueApartmentTest, TheOtherModelIsNotLeft) {
  win32::unique_apartment single(COINIT_APARTMENTTHREADED);
  ASSERT_EQ(single.result(), S_OK);
  {
    // A thread cannot change its model, so this entry fails and must not be balanced. A
    // CoUninitialize from this holder would end the outer apartment early.
    win32::unique_apartment multi(COINIT_MULTITHREADED);
    EXPECT_EQ(multi.result(), RPC_E_CHANGED_MODE);
    EXPECT_FALSE(multi);
  }
  EXPECT_FALSE(ThreadIsOutOfCom()) << "the failed one left nothing";
}

}  // namespace
