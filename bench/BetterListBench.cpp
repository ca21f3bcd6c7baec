// BetterList against std::vector on the operations the window manager and the audio
// service use. Each group's baseline is the std::vector variant.

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

#include "util/BetterList.h"

namespace {

// The list is made inside the timed loop with no reserve, so each iteration pays for growing from
// empty and for freeing.
void AddVector(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<int> list;
        for (int i = 0; i < n; ++i) {
            list.push_back(i);
        }
        benchmark::DoNotOptimize(list.data());
    }
}

void AddBetterList(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        BetterList<int> list;
        for (int i = 0; i < n; ++i) {
            list.Add(i);
        }
        // Handing the buffer to DoNotOptimize keeps the compiler from treating the filled list as
        // unused.
        benchmark::DoNotOptimize(list.buffer());
    }
}

// Each insertion shifts what is already there: for n = 64 that is 0 + 1 + ... + 63 = 2016 element
// moves per iteration.
void InsertFrontVector(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<int> list;
        for (int i = 0; i < n; ++i) {
            list.insert(list.begin(), i);
        }
        benchmark::DoNotOptimize(list.data());
    }
}

// Takes the same values in the same order as InsertFrontVector, so the two times compare directly.
void InsertFrontBetterList(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        BetterList<int> list;
        for (int i = 0; i < n; ++i) {
            list.Insert(0, i);
        }
        benchmark::DoNotOptimize(list.buffer());
    }
}

// The fill happens once, before the timed loop, so only the walk over the elements is measured.
void SumVector(benchmark::State& state) {
    std::vector<int> list;
    for (int i = 0; i < state.range(0); ++i) {
        list.push_back(i);
    }
    for (auto _ : state) {
        // For n = 65536 the sum is 2147450880, only 32767 below the largest 32-bit int; a larger
        // argument needs a 64-bit long.
        long sum = 0;
        for (int v : list) {
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
}

// Walks the list with range-for, as SumVector does, so the difference lies in the iterators and
// storage.
void SumBetterList(benchmark::State& state) {
    BetterList<int> list;
    for (int i = 0; i < state.range(0); ++i) {
        list.Add(i);
    }
    for (auto _ : state) {
        long sum = 0;
        for (int v : list) {
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void SumBetterListIndexer(benchmark::State& state) {
    BetterList<int> list;
    for (int i = 0; i < state.range(0); ++i) {
        list.Add(i);
    }
    for (auto _ : state) {
        long sum = 0;
        // Reads size and goes through the index operator on every step; set against SumBetterList,
        // this shows what that way of access costs.
        for (int i = 0; i < list.size; ++i) {
            sum += list[i];
        }
        benchmark::DoNotOptimize(sum);
    }
}

// Fills, then removes every element by value from the middle outwards; the fill is part
// of both variants.
void RemoveVector(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<int> list;
        for (int i = 0; i < n; ++i) {
            list.push_back(i);
        }
        for (int i = 0; i < n; ++i) {
            // For n = 64 the order is 32 to 63, then 0 to 31. Each value comes up exactly once, so
            // find always succeeds; erase must not be given end().
            const int value = (n / 2 + i) % n;
            // The first 32 removals find their value at index 32, since the tail has closed up,
            // and the rest find it at index 0.
            list.erase(std::find(list.begin(), list.end(), value));
        }
        benchmark::DoNotOptimize(list.data());
    }
}

void RemoveBetterList(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        BetterList<int> list;
        for (int i = 0; i < n; ++i) {
            list.Add(i);
        }
        for (int i = 0; i < n; ++i) {
            // Follows the removal order of RemoveVector, with the search and the removal in one
            // call.
            list.Remove((n / 2 + i) % n);
        }
        benchmark::DoNotOptimize(list.buffer());
    }
}

}  // namespace

// Each Arg becomes state.range(0) in a run of its own. The part of the name before the dot is the
// group, and "base_" marks its baseline.
BENCHMARK(AddVector)->Name("list_add.base_std_vector")->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(AddBetterList)->Name("list_add.better_list")->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(InsertFrontVector)->Name("list_insert_front.base_std_vector")->Arg(8)->Arg(64);
BENCHMARK(InsertFrontBetterList)->Name("list_insert_front.better_list")->Arg(8)->Arg(64);
BENCHMARK(SumVector)->Name("list_sum.base_std_vector")->Arg(1024)->Arg(65536);
BENCHMARK(SumBetterList)->Name("list_sum.better_list")->Arg(1024)->Arg(65536);
BENCHMARK(SumBetterListIndexer)->Name("list_sum.better_list_indexer")->Arg(1024)->Arg(65536);
BENCHMARK(RemoveVector)->Name("list_remove.base_std_vector")->Arg(64)->Arg(512);
BENCHMARK(RemoveBetterList)->Name("list_remove.better_list")->Arg(64)->Arg(512);
