#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets: frames and replies as the protocol tests use them.
Run by hand after changing it; the written files are kept in the repository."""

import hashlib
import pathlib

HERE = pathlib.Path(__file__).resolve().parent


def h(text):
    return bytes.fromhex(text)


def a(text):
    return text.encode("latin-1")


RECORDS = [("G", "010000000254"), ("M", "255255000000"), ("C", "010000000007"),
           ("S", "216239035004"), ("T", "-05"), ("N", "00600"), ("D", "01200"), ("Z", "+03"),
           ("H", "27245"), ("L", "84599"), ("X", "010"), ("Y", "003")]

LAN_READ_ALL = h("A0 30 30") + b"".join(a(l + v) + h("FF") for l, v in RECORDS)
SERIAL_READ_ALL = b"".join(h("0D 0A A0 30 30") + a(l + v) + h("FF") for l, v in RECORDS)

REPLIES = [
    h("13 0A A0 30 30 41 FF"),
    h("A0 31 FF 55 A0 32 33 FF"),
    h("A0 31 00 32 FF"),
    h("A0 31 32"),
    h("A0 30 30 47 31 39 32 31 36 38 30 30 30 30 30 31 FF 56 20 20 20 20 20 20 20 20 FF"),
    h("A0 30 30 50 61 62 63 20 20 20 20 20 FF 45 20 20 20 20 20 20 20 20 FF"),
    LAN_READ_ALL,
    SERIAL_READ_ALL,
]

WRITE_ALL_PAYLOAD = h(
    "47 31 39 32 31 36 38 30 30 30 30 30 31 FF"
    " 4D 32 35 35 32 35 35 32 35 35 30 30 30 FF"
    " 43 31 39 32 31 36 38 30 30 30 30 36 30 FF"
    " 53 30 35 31 31 34 35 31 32 33 30 32 39 FF"
    " 54 2B 30 30 FF 4E 30 33 36 30 30 FF 44 34 33 32 30 30 FF 5A 2B 30 30 FF"
    " 48 32 38 38 30 30 FF 4C 36 38 34 30 30 FF 58 30 32 35 FF 59 30 30 35 FF")
NO_PASSWORD = h("56 20 20 20 20 20 20 20 20 FF")

SERIAL_FRAMES = [
    h("BA 30 30 47 31 39 32 31 36 38 30 30 30 30 30 31 FF"),
    h("B0 30 30 4D 32 35 35 32 35 35 32 35 35 30 30 30 FF"),
    h("B0 30 30 54 2D 30 37 FF"),
    h("BB 30 30 5A 2B 30 35 FF"),
    h("BB 30 30 4E 30 33 36 30 30 FF"),
    h("BB 30 30 48 32 38 38 30 30 FF"),
    h("BB 30 30 58 30 32 35 FF"),
    h("B0 30 30 59 30 30 35 FF"),
    h("A0 30 30 41 FF"),
    h("BA 30 30 52 FF"),
    h("BD 30 30 50 61 62 63 20 20 20 20 20 FF"),
]
LAN_FRAMES = [f + NO_PASSWORD for f in SERIAL_FRAMES if f[3] != ord("A")] + [
    h("A0 30 30 41 FF"),
    h("BA 30 30 53 30 35 31 31 34 35 31 32 33 30 32 39 FF 56 50 61 24 24 77 30 72 64 FF"),
    h("B0 30 30 50 4E 65 77 50 61 73 73 31 FF 56 6F 6C 64 20 20 20 20 20 FF"),
    h("BC 30 30") + WRITE_ALL_PAYLOAD + NO_PASSWORD,
    h("B0 30 30") + WRITE_ALL_PAYLOAD + NO_PASSWORD,
]

TEXTS = ["0", "123", "  -45", "+05", "00600", "$FF", "$FFFFFFFF", "0x7fffffff", "-0X10", "x1A",
         "2147483647", "-2147483648", "2147483648", "99999999999", "", " ", "-", "12a", "\t7",
         "027245"]

PROFILE = (b'{"gateway": "192.168.0.1", "netmask": "255.255.255.0", "clock_address": "192.168.0.60",'
           b' "ntp_server": "51.145.123.29", "second_correction_us": 0, "sync_period_s": 3600,'
           b' "dcf_timeout_s": 43200, "time_zone_h": 0, "day_time": "08:00:00",'
           b' "night_time": "19:00:00", "time_display_s": 25, "date_display_s": 5}')
PROFILES = [
    PROFILE,
    b'[{"target": "127.0.0.1:80", "result": "ok", "parameters": ' + PROFILE + b'}]',
    b'{"time_zone_h": -12, "second_correction_us": "+99", "night_time": "0:01:05"}',
    b'{"sync_period_s": 30}',
    b'{"parameters": {"time_display_s": 10, "write_password": "x"}}',
    b'{"gateway": 5, "colour": "red"}',
]


def hosts(port, text):
    return port.to_bytes(2, "big") + text


HOSTS = [
    hosts(80, b"# floor 1\n127.0.0.1:81\n\n  127.0.0.2 # hall\r\nclock-3.example\n"),
    hosts(8080, b"10.0.0.5:8080\n10.0.0.6\tbad:port\n"),
    hosts(80, b"192.168.0.0/24"),
    hosts(80, b"127.0.1.1-127.0.4.232"),
]

SEEDS = {
    "extract_serial": REPLIES,
    "extract_lan": REPLIES,
    # Mode byte: bits 0-1 the link (1 serial, 2 LAN), bit 2 through the extraction first.
    "decode_read_all": [bytes([5]) + SERIAL_READ_ALL, bytes([6]) + LAN_READ_ALL,
                        bytes([2]) + LAN_READ_ALL.replace(b"\xff", b"\x00"),
                        bytes([1]) + SERIAL_READ_ALL.replace(b"\xff", b"\x00"),
                        bytes([0]) + LAN_READ_ALL.replace(b"\xff", b"\x00")],
    "conversion": [a(t) for t in TEXTS],
    "evaluate": REPLIES + LAN_FRAMES[:4],
    "sim_datagram": LAN_FRAMES + SERIAL_FRAMES,
    "sim_serial": [b"".join(SERIAL_FRAMES), h("0D 0A") + b"".join(SERIAL_FRAMES[:3]) + h("30 31"),
                   SERIAL_FRAMES[10] + SERIAL_FRAMES[9] + SERIAL_FRAMES[8]],
    "cli_profile": PROFILES,
    "cli_hosts": HOSTS,
    # First byte: bit 7 the serial line, the rest the request (0 read-all, 1 to 12 a write of G
    # to Y at its lowest value, 13 write-all, 14 set defaults, 15 password change).
    "cli_reply": [bytes([0]) + LAN_READ_ALL, bytes([0x80]) + SERIAL_READ_ALL,
                  bytes([11]) + h("A0 30 30 58 30 30 30 FF 56 70 77 20 20 20 20 20 20 FF"),
                  bytes([0x80 | 11]) + h("A0 30 30 58 30 30 30 FF"),
                  bytes([14]) + LAN_READ_ALL[:59] + NO_PASSWORD,
                  bytes([15]) + h("A0 30 30 50") + a("new#pw  ") + h("FF") + NO_PASSWORD,
                  bytes([0]) + LAN_READ_ALL.replace(b"00600", b"99999")],
}

for target, seeds in SEEDS.items():
    folder = HERE / target
    folder.mkdir(exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    for seed in seeds:
        (folder / hashlib.sha1(seed).hexdigest()).write_bytes(seed)
