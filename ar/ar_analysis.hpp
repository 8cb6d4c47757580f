#pragma once
// The autoregressive driver: each base's mean-free indicator over the window
// (untapered) is fitted by Burg's method, and the model's power spectrum at
// frequency_points frequencies are the spectrum rows.

#include <span>

#include "analysis/analysis.hpp"
#include "analysis/track_bins.hpp"
#include "base/run.hpp"

namespace dnaspec {

// The order the fit really needs: orders at or above the window length add
// only zero reflection coefficients, which leave every spectrum value
// unchanged, and orders of 0 or below fit no coefficient at all.
int effective_prediction_order(int prediction_order, int window_length);

// Fills data[1 .. window_length] (window_length at least 1) with the
// mean-free indicator of base k over the window at position j.
void fill_ar_window(std::span<const NucleotideCode> sequence, int j, NucleotideCode k, int window_length,
                    std::span<double> data);

// What the sliding-window loop needs of the autoregressive program for run.
SlidingWindowDriver ar_driver(const Run& run, const Evaluation& evaluation);

// The period track's windows of run: the four letters' Burg models, as the
// picture fits them, evaluated at exactly 1/period (analysis/period_strength.hpp).
PeriodDriver ar_period_driver(const Run& run, double period);

// The combined values of run's picture (window_length at least 1); throws
// RunFailure on failure.
Analysis run_ar_analysis(const Run& run, const Evaluation& evaluation = {});

}  // namespace dnaspec
