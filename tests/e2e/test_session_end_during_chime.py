"""A session's end (SIGTERM) while the alarm plays a long chime does not wait for the chime: the
sound stops at once and the rows typed in the open events window reach the event file, well
within the time a session gives a program to end."""

import fcntl
import math
import os
import shutil
import signal
import struct
import sys
import threading
import time
import unittest
import wave

from quelbin_e2e import (RUNNING_TITLE, QuelbinProcess, activate_window, binary_from_argv,
                         is_minimised, make_home, read, type_event_in_the_events_window,
                         wait_for, window_by_title)
from test_first_run_alarm import capturing_alsa_config, prepare_data_dir

BINARY = None

CHIME_SECONDS = 30
RATE = 8000
# The name as an event file stores it: its length byte and the whole 30-character column.
DORA_RECORD_NAME = b"\x1eDora" + b" " * 26
# Sessions give a program some seconds before they kill it; the end fits well inside them
# even on a loaded machine, and far inside the chime.
END_SECONDS = 8


def write_long_chime(path):
    """A 30-second 440 Hz tone, 16-bit mono."""
    frames = b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / RATE)))
                      for i in range(RATE * CHIME_SECONDS))
    with wave.open(path, "wb") as chime:
        chime.setnchannels(1)
        chime.setsampwidth(2)
        chime.setframerate(RATE)
        chime.writeframes(frames)


class PacedSink:
    """A named pipe that the capturing device writes into, read at the pace of a sound card
    playing 16-bit mono at RATE: the null device under the capture takes samples at once, so
    without it the whole chime would be gone before the signal."""

    TICKS_PER_SECOND = 10

    def __init__(self, path):
        os.mkfifo(path)
        # Opened before the program's writer, so that neither side waits for the other.
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        # The smallest pipe: the program is a fraction of a second ahead of the "card".
        fcntl.fcntl(self.fd, fcntl.F_SETPIPE_SZ, 4096)
        self.received = 0
        self.done = threading.Event()
        self.reader = threading.Thread(target=self._read_at_pace, daemon=True)
        self.reader.start()

    def _read_at_pace(self):
        size = 2 * RATE // self.TICKS_PER_SECOND
        while not self.done.wait(1 / self.TICKS_PER_SECOND):
            try:
                self.received += len(os.read(self.fd, size))
            except BlockingIOError:
                pass

    def seconds(self):
        return self.received / (2 * RATE)

    def close(self):
        self.done.set()
        self.reader.join()
        os.close(self.fd)


class SessionEndDuringChime(unittest.TestCase):
    def test_sigterm_stops_the_chime_and_stores_the_typed_row(self):
        home = make_home()
        self.addCleanup(shutil.rmtree, home, True)
        data_dir = prepare_data_dir(home)
        write_long_chime(os.path.join(data_dir, "Quelbin.wav"))
        sink = PacedSink(os.path.join(home, "played.raw"))
        self.addCleanup(sink.close)
        # Seventy seconds before the alarm: room for the first start and the typing under load.
        quelbin = QuelbinProcess(
            BINARY, home=home, cwd=data_dir, faketime="@2026-12-30 07:28:50",
            extra_env={"ALSA_CONFIG_PATH": capturing_alsa_config(home, os.path.join(home, "played.raw"))})
        self.addCleanup(quelbin.close)
        quelbin.answer_first_start()
        event_file = os.path.join(data_dir, "Quelbin.Ric")

        window = window_by_title(RUNNING_TITLE)
        alarm_field = quelbin.find("Orario Quelbin", "text")
        quelbin.set_text(alarm_field, "7.30")
        quelbin.press_return_in(alarm_field)
        wait_for(lambda: quelbin.text_of(alarm_field) == "07.30", what="the alarm at 07.30")
        # The alarm's time sends the window to the task bar; it comes back for the typing.
        wait_for(lambda: is_minimised(window), what="the window to be minimised")
        activate_window(window)
        wait_for(lambda: not is_minimised(window), what="the window to come back")
        type_event_in_the_events_window(quelbin, "Dora", "24/12/26")
        self.assertNotIn(DORA_RECORD_NAME, read(event_file))

        # A second of the chime on the device: the alarm is playing.
        wait_for(lambda: sink.seconds() >= 1, timeout=120, interval=0.05,
                 what="the chime on the sound device")
        sent = time.monotonic()
        quelbin.process.send_signal(signal.SIGTERM)

        self.assertEqual(quelbin.process.wait(timeout=2 * CHIME_SECONDS), 0)
        self.assertLess(time.monotonic() - sent, END_SECONDS)
        self.assertLess(sink.seconds(), CHIME_SECONDS / 2, "the chime played on")
        stored = read(event_file)
        self.assertIn(DORA_RECORD_NAME, stored)
        self.assertEqual(len(stored), 2 * 52)


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
