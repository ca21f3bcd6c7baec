#pragma once

/// A calendar date and time of day as separate fields (month 1 to 12, day 1 to 31,
/// hour 0 to 23), the form the version stamps are built from.
struct DateTimeParts {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    /// The device's local date and time now, to the millisecond.
    static DateTimeParts LocalNow();

    friend bool operator==(const DateTimeParts&, const DateTimeParts&) = default;
};
