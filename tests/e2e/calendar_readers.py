"""Two iCalendar readers that share nothing with the program's writer nor with each other:
python icalendar and libical (through its GObject bindings). Each reads an exported calendar
into the same plain form, so that a test can demand that both see the same events."""

import datetime

import gi
import icalendar

gi.require_version("ICalGLib", "3.0")
from gi.repository import ICalGLib as ICal  # noqa: E402


def rule_parts(text):
    """A recurrence rule as a dict of its parts, whatever their order."""
    return dict(part.split("=", 1) for part in text.split(";"))


def read_with_icalendar(content):
    """The events as python icalendar reads them: one dict each, sorted by UID."""
    events = []
    for event in icalendar.Calendar.from_ical(content).walk("VEVENT"):
        start, end = event["DTSTART"].dt, event["DTEND"].dt
        for day in (start, end):
            # An all-day date, never a date and time.
            assert isinstance(day, datetime.date) and not isinstance(day, datetime.datetime)
        events.append({
            "uid": str(event["UID"]),
            "summary": str(event["SUMMARY"]),
            "start": start,
            "end": end,
            "rule": rule_parts(event["RRULE"].to_ical().decode()),
            "description": str(event.get("DESCRIPTION", "")),
        })
    return sorted(events, key=lambda event: event["uid"])


def libical_date(time):
    assert time.is_date(), "a date and time where an all-day date belongs"
    return datetime.date(time.get_year(), time.get_month(), time.get_day())


def libical_events(content):
    """The calendar's VEVENT components as libical parsed them; fails on anything libical
    reports as an error."""
    calendar = ICal.Component.new_from_string(content.decode("utf-8"))
    assert calendar is not None, "libical could not parse the calendar"
    assert calendar.count_errors() == 0, calendar.as_ical_string()
    events = []
    event = calendar.get_first_component(ICal.ComponentKind.VEVENT_COMPONENT)
    while event is not None:
        events.append(event)
        event = calendar.get_next_component(ICal.ComponentKind.VEVENT_COMPONENT)
    return events


def read_with_libical(content):
    """The events as libical reads them, in the same form as read_with_icalendar."""
    events = []
    for event in libical_events(content):
        rule = event.get_first_property(ICal.PropertyKind.RRULE_PROPERTY).get_rrule()
        events.append({
            "uid": event.get_uid(),
            "summary": event.get_summary(),
            "start": libical_date(event.get_dtstart()),
            "end": libical_date(event.get_dtend()),
            "rule": rule_parts(rule.to_string()),
            "description": event.get_description() or "",
        })
    return sorted(events, key=lambda event: event["uid"])


def occurrences_by_libical(content, uid, years):
    """The days on which libical's own recurrence expansion puts the event in those years."""
    for event in libical_events(content):
        if event.get_uid() != uid:
            continue
        rule = event.get_first_property(ICal.PropertyKind.RRULE_PROPERTY).get_rrule()
        expansion = ICal.RecurIterator.new(rule, event.get_dtstart())
        days = []
        while True:
            time = expansion.next()
            if time is None or time.is_null_time() or time.get_year() > max(years):
                return days
            if time.get_year() in years:
                days.append(datetime.date(time.get_year(), time.get_month(), time.get_day()))
    raise AssertionError("no event with UID %s" % uid)


def read_calendar(test, content):
    """The events both readers agree on; the test fails where they differ."""
    by_icalendar = read_with_icalendar(content)
    by_libical = read_with_libical(content)
    test.assertEqual(by_icalendar, by_libical, "the two readers disagree")
    return by_icalendar
