#!/usr/bin/env python3
"""Builds the suite's two faces from free fonts installed on the build machine.

    build_fonts.py --emmentaler emmentaler-11.otf --serif FreeSerif.otf \
                   --serif-italic FreeSerifItalic.otf --serif-bold FreeSerifBold.otf \
                   --out-dir build/fonts

writes sonavel-music.otf (face "Sonavel") and sonavel-times.otf (face "SonavelTimes").

The music face is drawn for a staff step of 7 pixels at a pixel size of 78. A glyph
is placed by the top of its character cell; its reference line lies 37 pixels below
that top (32 pixels for the line-mark characters 116, 117, 147 and 184). One pixel is
PX font units, the em is 78 pixels and the baseline is the reference line, so the
ascent (37 pixels) is the distance from the cell top to the reference and every
advance is a whole number of pixels.

Glyph code n of the music face is mapped at U+F000 + n (the private-use block, the
way symbol fonts are mapped), and also at U+00nn where that is not a control
character. The text face keeps the Unicode mapping of its source and covers the
Windows-1252 characters; its em equals its cell height, so the pixel size 16 gives
the 16-pixel text cell.

Every position below is given in pixels: x to the right of the glyph origin, `r` as
rows down from the cell top (row 37 is the reference line). The notation code puts
a note's reference one pixel below the staff line it stands on, so that line
occupies row 36 of the note's cell, and a head centred on row 36.5 sits centred on
it.
"""

import argparse
import contextlib
import math
import os
import sys
import tempfile


@contextlib.contextmanager
def quiet_stderr():
    """FontForge reports harmless details of its source fonts on the C stderr;
    they are shown only when the step fails."""
    saved = os.dup(2)
    with tempfile.TemporaryFile() as log:
        os.dup2(log.fileno(), 2)
        try:
            yield
        except BaseException:
            os.dup2(saved, 2)
            log.seek(0)
            sys.stderr.write(log.read().decode(errors="replace"))
            raise
        finally:
            os.dup2(saved, 2)
            os.close(saved)


with quiet_stderr():
    import fontforge
    import psMat

PX = 20              # font units per pixel
EM = 78 * PX         # the music face's em: 78 pixels
REF = 37             # rows from the cell top to the reference line (the baseline)
DESCENT_ROWS = 78 - REF

SS = 250.0           # Emmentaler's staff space in its font units
S = 7.0 / SS         # pixels per Emmentaler unit at the suite's 7-pixel staff step

# ---------------------------------------------------------------------------------
# Geometry shared by the note glyphs (pixels / rows).
HEAD_W = 10.8        # black and half heads: ink from x 0 to 10.8, stems at x 10 and 0
HEAD_H = 8.0
WHOLE_W = 12.0
HEAD_ROW = 36.5      # head centre: the middle of the staff line the reference follows
STEM_UP_X = 10.0     # the stem column [10, 11) when the stem is up
STEM_DOWN_X = 0.0    # the stem column [0, 1) when the stem is down
STEM_UP_END = 13.0   # 24 pixels (three and a half steps) above the reference
STEM_DOWN_END = 61.0
FLAG_UP_ROW = 16.0   # where a separately drawn flag meets its stem (cell rows)
FLAG_DOWN_ROW = 58.0
FLAG_LENGTHS = {3: 17.0, 4: 19.0, 5: 21.0}  # 8th, 16th, 32nd flags, rows long


def to_units(x, r):
    return (x * PX, (REF - r) * PX)


class Builder:
    def __init__(self, emmentaler, serif, serif_italic, serif_bold):
        self.emm = fontforge.open(emmentaler)
        self.serif = fontforge.open(serif)
        self.italic = fontforge.open(serif_italic)
        self.bold = fontforge.open(serif_bold)
        for source in (self.serif, self.italic, self.bold):
            for g in source.glyphs():
                if g.references:
                    g.unlinkRef()
        self.font = fontforge.font()
        self.font.encoding = "UnicodeBmp"
        # Set before any glyph exists: changing the em later rescales the outlines.
        self.font.em = EM
        self.font.ascent = REF * PX
        self.font.descent = DESCENT_ROWS * PX

    # -- primitives --------------------------------------------------------------
    def new(self, code, name, advance):
        g = self.font.createChar(0xF000 + code, name)
        if not (code < 32 or 127 <= code < 160):
            g.altuni = ((code, -1, 0),)
        g.width = int(round(advance * PX))
        return g

    @staticmethod
    def add(g, layer_or_contour):
        # Drawn shapes are filled: outer contours run clockwise in FontForge, as in
        # the source fonts (their layers keep their own, consistent orientation).
        if isinstance(layer_or_contour, fontforge.contour) and not layer_or_contour.isClockwise():
            layer_or_contour.reverseDirection()
        fg = g.foreground
        fg += layer_or_contour
        g.foreground = fg

    def rect(self, g, x0, r0, x1, r1):
        c = fontforge.contour()
        c.moveTo(*to_units(x0, r1))
        c.lineTo(*to_units(x1, r1))
        c.lineTo(*to_units(x1, r0))
        c.lineTo(*to_units(x0, r0))
        c.closed = True
        self.add(g, c)

    def polygon(self, g, points):
        c = fontforge.contour()
        c.moveTo(*to_units(*points[0]))
        for p in points[1:]:
            c.lineTo(*to_units(*p))
        c.closed = True
        self.add(g, c)

    def dot(self, g, cx, cr, radius):
        c = fontforge.unitShape(0)
        c.transform(psMat.compose(psMat.scale(radius * PX), psMat.translate(*to_units(cx, cr))))
        self.add(g, c)

    def source_layer(self, source, name):
        return source[name].foreground.dup()

    def place(self, g, name, sx, sy, x, r, ox=0.0, oy=0.0, source=None, mirror_y=False):
        """Draws glyph `name` of `source` (Emmentaler by default) scaled by sx, sy
        pixels per source unit so that its point (ox, oy) lands on pixel (x, r)."""
        source = source or self.emm
        layer = self.source_layer(source, name)
        m = psMat.translate(-ox, -oy)
        m = psMat.compose(m, psMat.scale(sx * PX, (-sy if mirror_y else sy) * PX))
        m = psMat.compose(m, psMat.translate(*to_units(x, r)))
        layer.transform(m)
        self.add(g, layer)

    def bbox(self, name, source=None):
        return (source or self.emm)[name].boundingBox()

    def fit(self, g, name, left, top, bottom=None, height=None, width=None, source=None):
        """Draws `name` with its ink box's left edge at `left` and top at row `top`,
        `height` rows tall (or down to row `bottom`), keeping its proportions unless
        `width` is given too. Returns the ink's right edge."""
        x0, y0, x1, y1 = self.bbox(name, source)
        if height is None:
            height = bottom - top
        sy = height / (y1 - y0)
        sx = sy if width is None else width / (x1 - x0)
        self.place(g, name, sx, sy, left, top, ox=x0, oy=y1, source=source)
        return left + (x1 - x0) * sx

    def word(self, g, text, left, baseline, size, source=None, spacing=0.0):
        """Sets `text` from a serif face at `size` pixels per em on the baseline row.
        Returns the pen position after the last letter."""
        source = source or self.serif
        scale = size / source.em
        x = left
        for ch in text:
            name = fontforge.nameFromUnicode(ord(ch))
            glyph = source[name]
            self.place(g, name, scale, scale, x, baseline, source=source)
            x += glyph.width * scale + spacing
        return x

    def letters(self, g, names, left, baseline, scale):
        """Sets Emmentaler glyphs (dynamic letters, digits) by their advances, the
        first one's ink starting at `left`. Returns the last ink's right edge."""
        x = left - self.bbox(names[0])[0] * scale
        right = x
        for name in names:
            self.place(g, name, scale, scale, x, baseline)
            right = x + self.bbox(name)[2] * scale
            x += self.emm[name].width * scale
        return right

    # -- note parts --------------------------------------------------------------
    HEADS = {
        "black": ("noteheads.s2", HEAD_W, HEAD_H),
        "half": ("noteheads.s1", HEAD_W, HEAD_H),
        "whole": ("noteheads.s0", WHOLE_W, HEAD_H),
        "cross": ("noteheads.s2cross", HEAD_W, HEAD_H),
        "halfcross": ("noteheads.s1cross", HEAD_W, HEAD_H),
        "wholecross": ("noteheads.s0cross", WHOLE_W, HEAD_H + 0.5),
    }

    def head(self, g, kind, x=0.0, row=HEAD_ROW, scale=1.0):
        name, w, h = self.HEADS[kind]
        x0, y0, x1, y1 = self.bbox(name)
        self.place(g, name, w * scale / (x1 - x0), h * scale / (y1 - y0), x, row,
                   ox=x0, oy=(y0 + y1) / 2)

    def stem(self, g, up):
        if up:
            self.rect(g, STEM_UP_X, STEM_UP_END, STEM_UP_X + 1, HEAD_ROW + 0.5)
        else:
            self.rect(g, STEM_DOWN_X, HEAD_ROW - 0.5, STEM_DOWN_X + 1, STEM_DOWN_END)

    def flag(self, g, level, up, stem_x, end_row):
        """A flag of `level` (3 eighth, 4 16th, 5 32nd) on the 1-pixel stem column
        starting at stem_x, whose end is at end_row."""
        name = ("flags.u%d" if up else "flags.d%d") % level
        x0, y0, x1, y1 = self.bbox(name)
        sy = FLAG_LENGTHS[level] / (y1 - y0)
        # Emmentaler's flag origin is the stem's right edge at the stem end.
        self.place(g, name, S, sy, stem_x + 1, end_row)

    def note(self, code, name, head, up, flag=None, advance=11):
        g = self.new(code, name, advance)
        self.head(g, head)
        self.stem(g, up)
        if flag:
            if up:
                self.flag(g, flag, True, STEM_UP_X, STEM_UP_END)
            else:
                self.flag(g, flag, False, STEM_DOWN_X, STEM_DOWN_END)
        return g

    # -- the glyph set -------------------------------------------------------------
    def build_music(self):
        self.notes()
        self.rests()
        self.clefs()
        self.accidentals()
        self.digits()
        self.staff_signs()
        self.tempo_and_patch()
        self.line_marks()
        self.dynamics()
        self.marks()
        self.palette_signs()

    def notes(self):
        g = self.new(33, "note.whole", 13)
        self.head(g, "whole")
        self.note(34, "note.half.up", "half", True)
        self.note(35, "note.quarter.up", "black", True)
        self.note(36, "note.eighth.up", "black", True, 3)
        self.note(37, "note.16th.up", "black", True, 4)
        self.note(38, "note.32nd.up", "black", True, 5)
        self.note(64, "note.half.down", "half", False)
        self.note(65, "note.quarter.down", "black", False)
        self.note(66, "note.eighth.down", "black", False, 3)
        self.note(67, "note.16th.down", "black", False, 4)
        self.note(68, "note.32nd.down", "black", False, 5)
        for code, kind, name in ((61, "black", "head.black"), (62, "half", "head.half"),
                                 (63, "cross", "head.cross")):
            g = self.new(code, name, 11)
            self.head(g, kind)
        g = self.new(45, "cross.whole", 13)
        self.head(g, "wholecross")
        self.note(46, "cross.half.up", "halfcross", True)
        self.note(86, "cross.half.down", "halfcross", False)
        self.note(47, "cross.quarter.up", "cross", True)
        self.note(87, "cross.quarter.down", "cross", False)
        for i, level in enumerate((3, 4, 5)):
            self.note(48 + i, "cross.%s.up" % ("eighth", "16th", "32nd")[i], "cross", True, level)
            self.note(88 + i, "cross.%s.down" % ("eighth", "16th", "32nd")[i], "cross", False,
                      level)
        for i, level in enumerate((3, 4, 5)):
            g = self.new(55 + i, "flag.%d.up" % level, 7)
            self.flag(g, level, True, 0, FLAG_UP_ROW)
            g = self.new(58 + i, "flag.%d.down" % level, 8)
            self.flag(g, level, False, 0, FLAG_DOWN_ROW)
        # Ledger line: the note's x minus 5 is this glyph's origin; one pixel row on
        # the line one step beyond the staff, reaching 3 pixels past the head.
        g = self.new(150, "ledger", 21)
        self.rect(g, 2, 36, 19, 37)
        # Augmentation and staccato dot: centred half a pixel right of the origin,
        # on the head's centre row.
        g = self.new(135, "dot", 3)
        self.dot(g, 0.5, HEAD_ROW, 1.5)

    def rests(self):
        # A rest drawn for `line` 4 has its reference one row below the middle line,
        # so the staff's lines fall on rows 22, 29, 36, 43 and 50.
        def rest(code, name, glyph, origin_row, advance, left=0.5):
            g = self.new(code, name, advance)
            x0 = self.bbox(glyph)[0]
            self.place(g, glyph, S, S, left - x0 * S, origin_row)
            return g
        rest(39, "rest.whole", "rests.0", 29.0, 12)       # hangs from the fourth line
        rest(40, "rest.half", "rests.1", 37.0, 12)        # sits on the middle line
        rest(41, "rest.quarter", "rests.2", 36.5, 9)
        rest(42, "rest.eighth", "rests.3", 36.5, 9)
        rest(43, "rest.16th", "rests.4", 36.5, 10)
        rest(44, "rest.32nd", "rests.5", 36.5, 11)
        # Whole and half rests outside the staff carry their own ledger line.
        rest(162, "rest.whole.ledger", "rests.0o", 29.5, 20)
        rest(163, "rest.half.ledger", "rests.1o", 36.5, 20)

    def clefs(self):
        # Clefs are drawn with the cell top 8 pixels above the staff's top line: the
        # lines fall on rows 8, 15, 22, 29 and 36.
        g = self.new(51, "clef.treble", 18)
        x0 = self.bbox("clefs.G")[0]
        scale = 0.0245
        self.place(g, "clefs.G", scale, scale, 1 - x0 * scale, 29.5)   # curl on G (row 29)
        g = self.new(52, "clef.bass", 19)
        x0 = self.bbox("clefs.F")[0]
        scale = 0.025
        self.place(g, "clefs.F", scale, scale, 1 - x0 * scale, 15.5)   # dots around F (15)
        g = self.new(53, "clef.alto", 21)
        self.place(g, "clefs.C", S, S, 1, 22.5)                        # centre on row 22
        g = self.new(54, "clef.percussion", 12)
        x0 = self.bbox("clefs.percussion")[0]
        self.place(g, "clefs.percussion", S, S, 2 - x0 * S, 22.5)

    def accidentals(self):
        # Centred on row 37: a key signature puts the line itself on the reference,
        # a note's accidental puts the line one row above it.
        for code, name, glyph, advance in ((81, "sharp", "accidentals.sharp", 9),
                                           (82, "flat", "accidentals.flat", 8),
                                           (83, "doublesharp", "accidentals.doublesharp", 9),
                                           (84, "doubleflat", "accidentals.flatflat", 12),
                                           (85, "natural", "accidentals.natural", 7)):
            g = self.new(code, name, advance)
            x0 = self.bbox(glyph)[0]
            self.place(g, glyph, S, S, 0.5 - x0 * S, 37.0)

    DIGITS = ("zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine")

    def digits(self):
        # Time-signature digits span two staff spaces: a digit's cell top lies 30
        # pixels above its middle line, so rows 30.5 to 44.5 run from line to line.
        for d, name in enumerate(self.DIGITS):
            g = self.new(69 + d, "time." + name, 12)
            x0, y0, x1, y1 = self.bbox(name)
            scale = 14.0 / 500
            self.place(g, name, scale, scale, (12 - (x1 - x0) * scale) / 2 - x0 * scale, 44.5)
        # Small digits of measure numbers (also the tuplet signs 121, 123, 125) and
        # of tempo and patch marks: 8 pixels tall, standing on the reference.
        for base, prefix in ((118, "measure."), (169, "small.")):
            for d, name in enumerate(self.DIGITS):
                g = self.new(base + d, prefix + name, 7)
                x0, y0, x1, y1 = self.bbox(name)
                scale = 8.0 / 500
                self.place(g, name, scale, scale, (7 - (x1 - x0) * scale) / 2 - x0 * scale,
                           float(REF))
        # The blank that pads patch marks to four characters.
        self.new(32, "space", 7)

    def staff_signs(self):
        # Barline signs are drawn with the cell top 9 pixels above the staff's top
        # line: the lines fall on rows 9, 16, 23, 30 and 37, the repeat dots in the
        # two middle spaces, 4 rows either side of the middle line. The strokes themselves are drawn by the
        # renderer with pens W['['] and W[96] wide.
        g = self.new(91, "stroke.thick", 3)
        self.rect(g, 0, 9, 3, 38)
        g = self.new(96, "stroke.thin", 1)
        self.rect(g, 0, 9, 1, 38)
        g = self.new(92, "repeat.start", 10)    # dots right of thick + thin strokes
        self.dot(g, 7.5, 19.5, 1.5)
        self.dot(g, 7.5, 27.5, 1.5)
        g = self.new(93, "repeat.end", 10)      # dots left of thin + thick strokes
        self.dot(g, 2.5, 19.5, 1.5)
        self.dot(g, 2.5, 27.5, 1.5)
        g = self.new(94, "bar.double", 7)       # thick then thin
        self.rect(g, 0, 9, 3, 38)
        self.rect(g, 5, 9, 6, 38)
        g = self.new(95, "bar.final", 7)        # thin then thick
        self.rect(g, 0, 9, 1, 38)
        self.rect(g, 3, 9, 6, 38)

    def small_note(self, g, flag, dotted):
        """A tempo-mark note standing on the reference: head rows 32-37, stem up to
        row 21. Returns the ink's right edge."""
        name = "noteheads.s2"
        x0, y0, x1, y1 = self.bbox(name)
        self.place(g, name, 6.3 / (x1 - x0), 5.0 / (y1 - y0), 0, 34.5, ox=x0,
                   oy=(y0 + y1) / 2)
        self.rect(g, 5, 21, 6, 35)
        right = 6.3
        if flag:
            fx0, fy0, fx1, fy1 = self.bbox("flags.u3")
            self.place(g, "flags.u3", 0.016, 8.0 / (fy1 - fy0), 6, 21)
            right = max(right, 6 + fx1 * 0.016)
        if dotted:
            self.dot(g, 9.0, 35.0, 1.1)
            right = max(right, 10.1)
        return right

    def tempo_and_patch(self):
        # Tempo-mark notes carry their "=" sign; the number follows in the small
        # digits, so a mark drawn W[165] left of its column starts its number there.
        for code, name, flag, dotted in ((164, "tempo.dottedquarter", False, True),
                                         (165, "tempo.quarter", False, False),
                                         (166, "tempo.dottedeighth", True, True),
                                         (167, "tempo.eighth", True, False)):
            g = Builder.new(self, code, name, 0)
            right = self.small_note(g, flag, dotted)
            left = math.ceil(right) + 2
            self.rect(g, left, 31, left + 5, 32)
            self.rect(g, left, 34, left + 5, 35)
            g.width = (left + 7) * PX
        # Patch-change sign: a framed "P", 9 pixels tall, standing on the reference.
        g = self.new(179, "patch", 11)
        self.rect(g, 0.5, 28, 9.5, 29)
        self.rect(g, 0.5, 36, 9.5, 37)
        self.rect(g, 0.5, 28, 1.5, 37)
        self.rect(g, 8.5, 28, 9.5, 37)
        self.word(g, "P", 2.2, 35.5, 10.0, source=self.bold)

    def line_marks(self):
        # Line marks are drawn with their line on row 32 and are right-aligned on
        # the line's start, so their ink ends at the advance.
        def finish(g, right):
            g.width = int(math.ceil(right + 1)) * PX

        scale = 10.0 / 500
        for code, name, letters in ((116, "octave.up", "va"), (117, "octave.down", "vb")):
            g = self.new(code, name, 0)
            right = self.letters(g, ["eight"], 0.5, 37.0, scale)
            right = self.word(g, letters, right + 0.5, 37.0, 10.0, source=self.italic)
            finish(g, right)
        g = self.new(147, "trill", 0)
        right = self.fit(g, "scripts.trill", 0.5, 26.5, bottom=37.5)
        finish(g, right)
        # The wavy extension of a printed trill line tiles by its advance.
        g = self.new(184, "trill.wave", 7)
        self.place(g, "scripts.trill_element", S, S, 0, 32 + 100 * S)

    def dynamics(self):
        # Dynamic letters stand on the reference; f reaches 11 pixels above it.
        scale = 0.024
        for code, name, text in ((104, "ppp", "ppp"), (105, "pp", "pp"), (106, "p", "p"),
                                 (107, "mp", "mp"), (108, "mf", "mf"), (109, "f", "f"),
                                 (110, "ff", "ff"), (111, "fff", "fff"), (112, "sf", "sf")):
            g = self.new(code, "dynamic." + name, 0)
            right = self.letters(g, list(text), 0.5, float(REF), scale)
            g.width = int(math.ceil(right + 1)) * PX
        for code, name, text in ((180, "cresc", "cresc."), (181, "dim", "dim.")):
            g = self.new(code, name, 0)
            right = self.word(g, text, 0.5, 34.0, 10.0, source=self.italic)
            g.width = int(math.ceil(right + 1)) * PX

    def mark(self, code, name, glyph, top, bottom, left=0.5, source=None):
        g = self.new(code, name, 0)
        right = self.fit(g, glyph, left, top, bottom=bottom, source=source)
        g.width = int(math.ceil(right + 1)) * PX
        return g

    def marks(self):
        # Marks stand at the pointer's row: their ink lies around the reference as
        # their hit boxes describe (rows relative to row 37).
        g = self.new(98, "pedal.down", 0)
        right = self.fit(g, "pedal.Ped", 0.5, 24, bottom=38)
        right = self.fit(g, "pedal..", right + 0.3, 36, bottom=38)
        g.width = int(math.ceil(right + 1)) * PX
        self.mark(99, "pedal.up", "pedal.*", 25, 34)
        self.mark(100, "segno", "scripts.segno", 27, 37)
        for code, name, text in ((101, "dacapo", "D.C."), (102, "dalsegno", "D.S.")):
            g = self.new(code, name, 0)
            right = self.word(g, text, 0.5, 37.0, 13.0, source=self.bold)
            g.width = int(math.ceil(right + 1)) * PX
        self.mark(103, "coda", "scripts.coda", 27, 37)
        self.mark(114, "fermata", "scripts.ufermata", 29, 37)
        self.mark(115, "fermata.below", "scripts.dfermata", 37, 45)

        # Measure repeat: a slanted bar between two dots, 12 pixels tall.
        g = self.new(128, "measure.repeat", 12)
        self.polygon(g, [(0.5, 37), (3.5, 37), (10.5, 25), (7.5, 25)])
        self.dot(g, 2.3, 28.0, 1.3)
        self.dot(g, 8.7, 34.0, 1.3)

        self.mark(129, "wedge", "scripts.dstaccatissimo", 31, 38)
        self.mark(130, "wedge.inverted", "scripts.ustaccatissimo", 31, 38)
        self.mark(131, "prallprall", "scripts.prallprall", 32, 37)
        g = self.new(132, "sharp.small", 6)
        self.fit(g, "accidentals.sharp", 1, 32, bottom=42)
        self.mark(133, "harmonic", "scripts.flageolet", 37, 42)
        g = self.new(134, "tenuto", 10)
        self.rect(g, 0.5, 36.5, 9.5, 38.5)
        self.mark(139, "stopped", "scripts.stopped", 37, 42)
        self.mark(140, "prall", "scripts.prall", 32, 37)
        self.mark(141, "turn", "scripts.turn", 32, 37)

        # Marcato signs, alone and with a staccato dot nearer the note.
        self.mark(142, "marcato", "scripts.umarcato", 27, 37)
        g = self.mark(143, "marcato.dot", "scripts.umarcato", 25, 33)
        self.dot(g, (g.width / PX - 1) / 2 + 0.25, 35.5, 1.5)
        self.mark(144, "marcato.inverted", "scripts.dmarcato", 27, 37)
        g = self.mark(145, "marcato.inverted.dot", "scripts.dmarcato", 29, 37)
        self.dot(g, (g.width / PX - 1) / 2 + 0.25, 26.5, 1.5)

        self.mark(146, "trill.ornament", "scripts.trill", 25, 37)
        self.mark(149, "breath", "scripts.rcomma", 31, 37)
        self.mark(151, "downbow", "scripts.downbow", 27, 37)
        # Tremolo: three slanted strokes.
        g = self.new(152, "tremolo", 9)
        for i in range(3):
            r = 29.5 + 2.5 * i
            self.polygon(g, [(0.5, r + 2), (8.5, r - 1), (8.5, r + 0.5), (0.5, r + 3.5)])
        self.mark(153, "turn.inverted", "scripts.reverseturn", 32, 37)
        self.grace(157, "grace", slashed=False)
        self.mark(158, "caesura", "scripts.caesura.straight", 25, 37)
        self.mark(159, "upbow", "scripts.upbow", 27, 37)
        self.mark(160, "mordent", "scripts.mordent", 32, 37)
        self.grace(161, "grace.slashed", slashed=True)

        # Accents: 5 pixels tall above the note, alone or over a tenuto line.
        self.mark(188, "accent", "scripts.sforzato", 30, 35)
        g = self.mark(189, "accent.line", "scripts.sforzato", 27, 32)
        self.rect(g, 0.5, 33.5, g.width / PX - 1, 35)

    def grace(self, code, name, slashed):
        # A small eighth note standing on the reference, 10 pixels tall.
        g = self.new(code, name, 10)
        x0, y0, x1, y1 = self.bbox("noteheads.s2")
        self.place(g, "noteheads.s2", 6.0 / (x1 - x0), 4.5 / (y1 - y0), 0, 34.75, ox=x0,
                   oy=(y0 + y1) / 2)
        self.rect(g, 5, 27, 6, 34.5)
        fx0, fy0, fx1, fy1 = self.bbox("flags.u3")
        self.place(g, "flags.u3", 0.014, 6.0 / (fy1 - fy0), 6, 27)
        if slashed:
            self.polygon(g, [(2.5, 33.5), (9.5, 27.5), (9.5, 28.6), (2.5, 34.6)])

    def palette_signs(self):
        # Glyphs the palette and the drag cursor show for the key- and time-signature
        # tools and the tie tool; the score draws its signatures from other codes.
        g = self.new(182, "keysignature", 13)
        self.fit(g, "accidentals.sharp", 0.5, 27, bottom=42)
        self.fit(g, "accidentals.sharp", 6.5, 32, bottom=47)
        g = self.new(183, "timesignature", 8)
        for d, top in ((4, 30.0), (4, 37.0)):
            name = self.DIGITS[d]
            x0, y0, x1, y1 = self.bbox(name)
            scale = 7.0 / 500
            self.place(g, name, scale, scale, (8 - (x1 - x0) * scale) / 2 - x0 * scale, top + 7)
        g = self.new(185, "tie", 15)
        c = fontforge.contour()
        c.moveTo(*to_units(0.5, 36.5))
        c.cubicTo(to_units(4, 31.5), to_units(11, 31.5), to_units(14.5, 36.5))
        c.cubicTo(to_units(11, 33.2), to_units(4, 33.2), to_units(0.5, 36.5))
        c.closed = True
        self.add(g, c)

    # -- output ------------------------------------------------------------------
    def finish_music(self, path):
        f = self.font
        f.fontname = "Sonavel"
        f.familyname = "Sonavel"
        f.fullname = "Sonavel"
        f.weight = "Regular"
        set_vertical_metrics(f, REF * PX, DESCENT_ROWS * PX)
        f.copyright = ("Music symbols drawn from LilyPond's Emmentaler font and letters "
                       "from GNU FreeFont FreeSerif; GNU GPL version 3 or later with the "
                       "font exception.")
        f.appendSFNTName("English (US)", "License", LICENSE_NOTE)
        notdef = f.createChar(-1, ".notdef")
        notdef.width = 7 * PX
        # Overlapping parts (a head and its stem, a stem and its flag) stay separate
        # contours, all filled the same way round: FreeType and Qt fill them by the
        # non-zero rule, and FontForge's overlap removal is unreliable where edges
        # coincide.
        for g in f.glyphs():
            g.round()
        f.generate(path, flags=("opentype", "no-hints", "round"))

    def build_text(self, path):
        """The text face: FreeSerif's glyphs for the Windows-1252 characters, scaled
        so that its cell (ascent plus descent) equals the em."""
        source = self.serif
        cell = source.os2_winascent + source.os2_windescent
        scale = 1000.0 / cell
        f = fontforge.font()
        f.encoding = "UnicodeBmp"
        f.em = 1000
        ascent = int(round(source.os2_winascent * scale))
        f.ascent = ascent
        f.descent = 1000 - ascent
        for code in text_code_points():
            name = fontforge.nameFromUnicode(code)
            if name not in source:
                continue
            src = source[name]
            g = f.createChar(code, name)
            layer = src.foreground.dup()
            layer.transform(psMat.scale(scale))
            g.foreground = layer
            g.width = int(round(src.width * scale))
        f.createChar(-1, ".notdef").width = 500
        f.fontname = "SonavelTimes"
        f.familyname = "SonavelTimes"
        f.fullname = "SonavelTimes"
        f.weight = "Regular"
        set_vertical_metrics(f, ascent, 1000 - ascent)
        f.copyright = source.copyright
        f.appendSFNTName("English (US)", "License", LICENSE_NOTE)
        f.generate(path, flags=("opentype", "no-hints", "round"))


LICENSE_NOTE = (
    "This font is free software: you can redistribute it and/or modify it under the "
    "terms of the GNU General Public License as published by the Free Software "
    "Foundation, either version 3 of the License, or (at your option) any later "
    "version. As a special exception, if you create a document which uses this font, "
    "and embed this font or unaltered portions of this font into the document, this "
    "font does not by itself cause the resulting document to be covered by the GNU "
    "General Public License. Built from GNU FreeFont and LilyPond's Emmentaler.")


def set_vertical_metrics(f, ascent, descent):
    for attr, value in (("hhea_ascent", ascent), ("hhea_descent", -descent),
                        ("hhea_linegap", 0), ("os2_typoascent", ascent),
                        ("os2_typodescent", -descent), ("os2_typolinegap", 0),
                        ("os2_winascent", ascent), ("os2_windescent", descent)):
        setattr(f, attr, value)
    for attr in ("hhea_ascent_add", "hhea_descent_add", "os2_typoascent_add",
                 "os2_typodescent_add", "os2_winascent_add", "os2_windescent_add"):
        setattr(f, attr, False)
    f.os2_use_typo_metrics = True


def text_code_points():
    """The Unicode characters of Windows-1252's printable codes."""
    points = []
    for byte in list(range(0x20, 0x7F)) + list(range(0x80, 0x100)):
        try:
            ch = bytes([byte]).decode("cp1252")
        except UnicodeDecodeError:
            continue
        points.append(ord(ch))
    return points


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--emmentaler", required=True)
    parser.add_argument("--serif", required=True)
    parser.add_argument("--serif-italic", required=True)
    parser.add_argument("--serif-bold", required=True)
    parser.add_argument("--out-dir", required=True)
    args = parser.parse_args()
    for path in (args.emmentaler, args.serif, args.serif_italic, args.serif_bold):
        if not os.path.isfile(path):
            sys.exit("build_fonts.py: source font not found: " + path)
    os.makedirs(args.out_dir, exist_ok=True)
    with quiet_stderr():
        builder = Builder(args.emmentaler, args.serif, args.serif_italic, args.serif_bold)
        builder.build_music()
        builder.finish_music(os.path.join(args.out_dir, "sonavel-music.otf"))
        builder.build_text(os.path.join(args.out_dir, "sonavel-times.otf"))


if __name__ == "__main__":
    main()
