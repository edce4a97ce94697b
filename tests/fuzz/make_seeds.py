#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into tests/fuzz/corpus/<target>/: a few small
inputs each, in the layout the target reads. Run it again after changing a layout; the files
are committed so that the fuzzers start from meaningful inputs."""

import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

# ---- Event file: a 52-byte header, then 52-byte records ------------------------------------

HEADER_STAMP = 36297.0  # 17 May 1999, days from 30 December 1899


def text_field(text, width):
    encoded = text.encode("cp1252")[:width]
    return bytes([len(encoded)]) + encoded + bytes(width - len(encoded))


def header(maker="Quelbin Team", version="Quelbin 2.37.0", stamp=HEADER_STAMP):
    return text_field(maker, 20) + text_field(version, 22) + struct.pack("<d", stamp)


def record(day_number, name, kind):
    return struct.pack("<d", day_number) + text_field(name, 30) + text_field(kind, 12)


def event_file_seeds():
    two_events = (header() + record(46380, "Mario Rossi", "Compleanno") +
                  record(16437.5, "Nonna Lucia", "Onomastico"))
    return {
        "header_only": header(),
        "two_events": two_events,
        "older_release": header(version="Quelbin 2.1") + record(36526, "Capodanno", "Ricordarsi"),
        "other_maker": header(maker="Someone Else") + record(40000, "Anna", "Anniversario"),
        "date_out_of_range": header() + record(3e6, "Troppo avanti", "Ricordarsi"),
        "ends_inside_record": two_events[:-20],
        "accents": header() + record(45000, "Niccolò Müller €", "Compleanno"),
    }


# ---- Murphy file: text lines in pairs -----------------------------------------------------

def murphy_seeds():
    return {
        "cp1252_crlf": "Legge di Murphy\r\nSe qualcosa può andare storto, lo farà.\r\n"
                       "Legge del pane\r\nLa fetta cade sempre dalla parte imburrata.\r\n"
                       .encode("cp1252"),
        "utf8_bom_lf": "\ufeffLegge della coda\nL'altra fila va sempre più veloce.\n".encode(),
        "odd_lines": b"Titolo\r\nTesto\r\nUltima riga sola",
        "ctrl_z_end": b"Titolo\r\nTesto\r\n\x1agarbage after the end\r\n",
        "mixed_line_ends": b"uno\rdue\n\ntre\r\r\nquattro",
        "empty": b"",
    }


# ---- Settings file: the written key and value, another key, the file; one cut length ------

def settings_seed(section, key, value, other_section, other_key, content, cut):
    texts = [section, key, value, other_section, other_key]
    # FuzzedDataProvider ends a text at a backslash followed by any other byte.
    head = b"".join(t.encode().replace(b"\\", b"\\\\") + b"\\ " for t in texts)
    return head + content + bytes([cut])


def settings_seeds():
    ini = (b"[setup]\r\ndataDir=/home/utente/Quelbin/\r\nminimize=0\r\nstartMurphy=1\r\n"
           b"\r\n[Informazioni]\r\nAutore=Quelbin Team\r\nProgramma=Quelbin 2.37.0\r\n")
    return {
        "new_key": settings_seed("setup", "dayBefore", "7", "setup", "dataDir", ini, 10),
        "replace_key": settings_seed("SETUP", " minimize ", "1", "Informazioni", "Autore", ini, 4),
        "new_section": settings_seed("altro", "chiave", " spazi = e ; # ", "setup", "minimize",
                                     b"; commento\n[setup]\nminimize=1", 40),
        "empty_file": settings_seed("setup", "lastDay", "", "setup", "lastDay", b"", 0),
        "bom_and_junk": settings_seed("setup", "checkDay", "-1", "setup", "sorted",
                                      b"\xef\xbb\xbf[setup]\nriga senza uguale\nsorted=0\n"
                                      b"[setup]\nsorted=1\n\xff\xfe=x\n", 2),
    }


# ---- Time, date and whole-number texts ----------------------------------------------------

# Each locale of the target twice, as the system gives it and with "." and "/"; even indices
# are the system's own separators.
ITALIAN_PROGRAM = 1
US_SYSTEM = 2
KOREAN_SYSTEM = 12


def conversion_seed(settings_index, reference_year, text):
    return bytes([settings_index]) + struct.pack("<H", reference_year - 1) + text.encode()


def text_conversion_seeds():
    return {
        "alarm_time": conversion_seed(ITALIAN_PROGRAM, 2026, "7.30"),
        "full_time": conversion_seed(ITALIAN_PROGRAM, 2026, " 23 . 59 . 59 "),
        "pm_time": conversion_seed(US_SYSTEM, 2026, "12:05 pm"),
        "korean_time": conversion_seed(KOREAN_SYSTEM, 2026, "9:15 오후"),
        "event_date": conversion_seed(ITALIAN_PROGRAM, 2026, "24/12/26"),
        "leap_day": conversion_seed(ITALIAN_PROGRAM, 1999, "29/02/00"),
        "us_date": conversion_seed(US_SYSTEM, 2026, "12/24/2026"),
        "smallest_int": conversion_seed(ITALIAN_PROGRAM, 2026, "-2147483648"),
        "signed_int": conversion_seed(ITALIAN_PROGRAM, 2026, "  +0042"),
    }


def write(target, seeds):
    folder = os.path.join(CORPUS, target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, content in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(content)


def main():
    write("fuzz_event_file", event_file_seeds())
    write("fuzz_murphy_file", murphy_seeds())
    write("fuzz_settings_file", settings_seeds())
    write("fuzz_text_conversions", text_conversion_seeds())


if __name__ == "__main__":
    main()
