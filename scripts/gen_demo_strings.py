#!/usr/bin/env python3
"""Writes tools/demodata/demo_strings_table.cpp: a readable English text for
every "STR_" key the game's sources use, so that the demo data's string
tables show words rather than keys. Run from the repository's top folder
after adding texts to the game; --check only compares."""
import os
import re
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(TOP, "tools", "demodata", "demo_strings_table.cpp")
KEY = re.compile(r'"(?:[HN]:)?(STR_[A-Z0-9_]+)"')

# Keys whose text the game reads in a fixed order after a first key.
SEQUENCES = {
    "STR_CHEAT_DECAPITATE": ["STR_CHEAT_UNLIMITED_GRENADES", "STR_CHEAT_BIG_HEADS", "STR_CHEAT_SLOW_MOTION",
                             "STR_CHEAT_UNLIMITED_AMMO", "STR_CHEAT_WALKING", "STR_CHEAT_PAINTBALL",
                             "STR_CHEAT_ONE_HIT", "STR_CHEAT_MIRROR", "STR_CHEAT_ALL_WEAPONS"],
}

# Texts better written out than derived from their keys.
TEXTS = {
    "STR_MENU_FIRE_PC": "Press Enter",
    "STR_MENU_PAUSED": "Paused",
    "STR_MENU_CONTINUE": "Continue",
    "STR_PAUSEMENU_REALLY_QUIT": "Really quit?",
    "STR_PAUSEMENU_REALLY_RESTART": "Really restart?",
    "STR_MCARDPC_LOADCOMPLETE": "Load complete",
    "STR_MCARDPC_SAVECOMPLETE": "Save complete",
    "STR_TR_MENU_QUIT": "Quit",
    "STR_FRONTEND_DESC_NEWGAME": "New Game",
    "STR_FRONTEND_DESC_CONTINUEGAME": "Continue",
    "STR_FRONTEND_DESC_QUICKPLAY": "Quick Play",
    "STR_FRONTEND_DESC_POLICEHQ": "Police HQ",
    "STR_FRONTEND_DESC_RETURNTOMENU": "Return to Menu",
    "STR_FRONTEND_DESC_CONTROLLERCONFIG": "Controls",
    "STR_FRONTEND_DESC_MEMORYCARD": "Load and Save",
    "STR_FRONTEND_DESC_INVERTY_ON": "Invert Y: On",
    "STR_FRONTEND_DESC_INVERTY_OFF": "Invert Y: Off",
    "STR_FRONTEND_DESC_SUBTITLES_ON": "Subtitles: On",
    "STR_FRONTEND_DESC_SUBTITLES_OFF": "Subtitles: Off",
    "STR_FRONTEND_DESC_GAMESTATS": "Game Statistics",
    "STR_FRONTEND_DESC_EVIDENCECOLLECTED": "Evidence",
    "STR_FRONTEND_DESC_SHOOTINGGALLERY": "Shooting Gallery",
    "STR_FRONTEND_DESC_CLUESFOUND": "Clues Found",
    "STR_FRONTEND_DESC_SFX_VOLUME": "Effects Volume",
    "STR_SAVELOAD_SAVE_QUESTION": "Save the game?",
    "STR_SAVELOAD_LOAD_QUESTION": "Load a saved game?",
    "STR_GAMESTATS_RATING_UNTITLED": "Untitled",
    "STR_GAMESTATS_RATING_NOVICE": "Novice",
    "STR_GAMESTATS_RATING_EXPERT": "Expert",
    "STR_GAMESTATS_RATING_ELITE": "Elite",
    "STR_STAGE_COMPLETE_TITLE": "Stage Complete",
    # The debrief's line gives a label 230 units less its value.
    "STR_GAMESTATS_GANG_MEMBERS_KILLED": "Gang Kills",
    "STR_PELLIMORE_REVIEW_TITLE": "Captain's Review",
    "STR_PRESS_X_TO_CONTINUE": "Press Enter to continue",
    "STR_CAPTAINPELLIMORE_NOOF_KILLS": "Kills",
    "STR_CAPTAINPELLIMORE_NOOF_ARRESTS": "Arrests",
    "STR_CAPTAINPELLIMORE_NOOF_EXECUTIONS": "Executions",
    "STR_CAPTAINPELLIMORE_DAMAGE": "Damage",
    "STR_CAPTAINPELLIMORE_TIME_PER_ACT": "Time",
    "STR_CAPTAINPELLIMORE_CLUES": "Clues",
    "STR_CAPTAINPELLIMORE_EVIDENCE": "Evidence",
    "STR_CAPTAINPELLIMORE_RATING": "Rating",
    # The act review's page: a label ends 5 units left of its value, and a
    # line's rating ends at its right edge, so they stay short.
    "STR_PELLIMORE_REVIEW_DAMAGE": "Damage",
    "STR_PELLIMORE_REVIEW_DISARMS": "Disarms",
    "STR_PELLIMORE_REVIEW_EXECUTIONS": "Executions",
    "STR_PELLIMORE_REVIEW_EVIDENCE": "Evidence",
    "STR_PELLIMORE_REVIEW_TIME": "Time",
    "STR_PELLIMORE_REVIEW_BAD_KEST_RATING": "Rating",
    "STR_PELLIMORE_REVIEW_STAT_RATING_GOOD": "Good",
    "STR_PELLIMORE_REVIEW_STAT_RATING_BAD": "Poor",
    "STR_PELLIMORE_REVIEW_BEST_TIME": "Best time",
    "STR_PELLIMORE_REVIEW_RATING_PERFECT_COP": "Perfect Cop",
    "STR_PELLIMORE_REVIEW_RATING_LAW_MAN": "Law Man",
    "STR_PELLIMORE_REVIEW_RATING_AVERAGE_COP": "Average Cop",
    "STR_PELLIMORE_RATING_LOOSE_CANNON": "Loose Cannon",
    "STR_PELLIMORE_RATING_BAD_KEST": "Bad Kest",
    "STR_GAMESTATS_NEW_MUGSHOT": "New mugshot",
    "STR_GAMESTATS_NEW_TARGETRANGE": "New target range",
    "STR_GAMESTATS_NEW_CHEAT": "New cheat",
}

# Keys the game builds at run time from numbers and words, listed by every
# expansion a demo world can show: the loading screen's act, stage and
# mission lines of acts 1-5, the captain's subtitles, the target range's
# challenge names.
# The heroes' remarks and the bosses' taunts: the game builds their keys from
# the speakers' names, a word and a variant (game/ai/herolines.cpp and
# trashtalk.cpp). Every one a demo world can say has a line of its own.
HEROES = ["FENWALD", "DRESKO"]
GANGS = ["HAITIAN", "RUSSIAN", "COLOMBIAN"]
# A hero's comment on the player's behaviour, by its word: a line per variant.
COMMENTS = {
    "NEAR_DEATH": ["I'm hurt bad!", "I need a medic!", "I can't take much more of this!"],
    "RUN_AWAY": ["Where are you going?", "Don't leave me here!", "Hey, wait for me!", "Stay close!",
                 "Come back here!"],
    "TRIGGER_HAPPY": ["Easy on the trigger!", "Save some rounds!", "Stop wasting bullets!"],
    "GRENADE_BAD": ["Watch where you throw those!", "That grenade nearly got me!", "Careful with the grenades!"],
    "ROLLING": ["Quit rolling around!", "Nice moves. Now shoot something!", "Stop showing off!"],
    "CROUCHING": ["Get up and fight!", "You can't hide down there for ever!", "Stop crouching and move!"],
    "BREAKING": ["Stop breaking things!", "Who's paying for all this?", "Easy on the furniture!"],
    "HURRYUP": ["Hurry up!", "Come on, move it!", "We haven't got all day!"],
}
# The partner's gun pointed at the hero, briefly and for long: {p} is the partner.
AIMS = {
    "AIM": ["Get that gun off me, {p}!", "Point it somewhere else, {p}!", "Watch your aim, {p}!"],
    "AIMLONG": ["{p}, you're still aiming at me!", "I said point it away, {p}!", "{p}, lower that gun!"],
}
PICKUPS = {"HEALTH": "Health!", "ARMOUR": "Armour!", "GRENADE": "Grenades!", "CASH": "Cash!", "PILLS": "Pills!",
           "VIAL": "A vial!", "2PISTOLS": "Two pistols!", "MAGNUM": "A magnum!", "SHOTGUN": "A shotgun!",
           "SMG": "A submachine gun!", "RIFLE": "A rifle!", "ROCKETLAUNCHER": "A rocket launcher!"}
# A hero shot by the other: where, and how many variants (head and throat
# five, the others three); {a} is the one who fired.
PARTNER_SHOTS = {"HEAD": (5, ["My head, {a}!", "You nearly took my head off, {a}!", "Not the head, {a}!",
                              "Are you trying to kill me, {a}?", "Watch it, {a}, that was my head!"]),
                 "THROAT": (5, ["My throat, {a}!", "You shot me in the neck, {a}!", "I can't breathe, {a}!",
                                "{a}, that was my throat!", "Aim somewhere else, {a}!"]),
                 "CHEST": (3, ["You shot me, {a}!", "Right in the chest, {a}!", "Hey! I'm on your side, {a}!"]),
                 "BUTT": (3, ["Ow! My backside, {a}!", "Very funny, {a}.", "Not there, {a}!"]),
                 "GROIN": (3, ["Ooh! {a}!", "Not there, {a}! Not there!", "{a}, you animal!"])}
SNIPER_SHOTS = ["Watch that rifle, {a}!", "I'm not your target, {a}!", "Check your scope, {a}!",
                "Sniper fire! It's {a}!", "{a}, I'm on your side!"]
# How often each boss taunts at most, by the hero addressed (trashtalk.cpp).
TAUNTS = {"GRELL": {"FENWALD": 6, "DRESKO": 6}, "TAMSK": {"FENWALD": 7, "DRESKO": 7},
          "CASTREL": {"FENWALD": 7, "DRESKO": 5}, "HELI": {"FENWALD": 6, "DRESKO": 6}}
# A boss taunts the hero he fights ({h}), numbered from 0.
TAUNT_LINES = ["You're finished, {h}!", "Give it up, {h}!", "Is that all you've got, {h}?", "You can't win, {h}!",
               "End of the line, {h}!", "I'm coming for you, {h}!", "Not so tough now, {h}?", "Run, {h}, run!"]
BOSS_NAMES = {"GRELL": "Grell", "TAMSK": "Tamsk", "CASTREL": "Castrel", "HELI": "Pilot"}


def remark_texts():
    texts = {}
    name = str.capitalize
    for h in HEROES:
        p = [o for o in HEROES if o != h][0]
        for word, lines in COMMENTS.items():
            for v, line in enumerate(lines, 1):
                texts["STR_%s_%s_%d" % (h, word, v)] = "%s: %s" % (name(h), line)
        for word, lines in AIMS.items():
            for v, line in enumerate(lines, 1):
                texts["STR_%s_%s_%s_DEFAULT_%d" % (h, word, p, v)] = "%s: %s" % (name(h), line.format(p=name(p)))
        for word, line in PICKUPS.items():
            texts["STR_%s_PICKUP_%s" % (h, word)] = "%s: %s" % (name(h), line)
        # A hero shot by the other (a fired, h was hit and speaks).
        a = p
        for where, (count, lines) in PARTNER_SHOTS.items():
            for v in range(1, count + 1):
                texts["STR_%s_SHOT_%s_%s_DEFAULT_%d" % (a, h, where, v)] = "%s: %s" % (
                    name(h), lines[v - 1].format(a=name(a)))
        for v, line in enumerate(SNIPER_SHOTS, 1):
            texts["STR_%s_SHOT_%s_SNIPER_%d" % (a, h, v)] = "%s: %s" % (name(h), line.format(a=name(a)))
        # The player's grenade hurts the partner: the thrower says sorry.
        texts["STR_%s_GRENADE_%s_1" % (h, p)] = "%s: Sorry, %s! Get clear!" % (name(h), name(p))
        for g in GANGS:
            for v in range(1, 4):
                texts["STR_%s_SHOT_%s_%d" % (g, h, v)] = "%s: %s" % (
                    name(h), ["I'm hit!", "That one got me!", "They're shooting at me!"][v - 1])
            for v in range(1, 7):
                texts["STR_%s_KILLED_%s_%d" % (h, g, v)] = "%s: %s" % (
                    name(h), ["One less %s." % name(g), "Down you go.", "That's for the city.", "Next!",
                              "Stay down.", "Who's next?"][v - 1])
        for v in range(1, 5):
            texts["STR_%s_KILLED_GENERIC_%d" % (h, v)] = "%s: %s" % (
                name(h), ["Got him.", "He's down.", "Another one.", "That's enough of that."][v - 1])
        for boss, limits in TAUNTS.items():
            for count in range(0, limits[h] + 1):
                texts["STR_%s_TAUNT_%s_%d" % (h, boss, count)] = "%s: %s" % (
                    BOSS_NAMES[boss], TAUNT_LINES[count].format(h=name(h)))
    # Every remark on a police officer shot or killed by a hero.
    texts["STR_LISKS_SUBTITLE_TEST"] = "Hold your fire! That's a police officer!"
    return texts


REMARKS = remark_texts()

RANGE_CHALLENGES = ["PISTOL1", "PISTOL2", "MAGNUM1", "MAGNUM2", "SHOTGUN1", "SHOTGUN2", "MACHINEGUN1",
                    "MACHINEGUN2", "ASSAULTRIFLE1", "ASSAULTRIFLE2", "PISTOL3", "MAGNUM3", "SNIPERRIFLE"]


def built_keys():
    keys = []
    stages = ["I", "II", "III"]
    for act in range(1, 6):
        keys.append("STR_LEVEL_ACT_%d" % act)
        for stage in range(1, 4):
            keys.append("STR_FRONTEND_DESC_ACT%d_STAGE%s" % (act, stages[stage - 1]))
            keys += ["STR_LEVEL%d_MISSIONS_%d%s" % (act, stage, c) for c in "ABC"]
        keys += ["STR_PELLIMORESUBTITLE_L%d_DAMAGE_%d" % (act, v) for v in range(1, 6)]
    # The captain's introduction names the act; outside the story (the office
    # started on its own) it is act 0's.
    keys += ["STR_PELLIMORESUBTITLE_L%d_REVIEWINTRO_1" % act for act in range(0, 6)]
    for word in ("LOTKILL", "ARREST", "NORMAL"):
        keys += ["STR_PELLIMORESUBTITLE_ARREST_%s_%d" % (word, v) for v in range(1, 4)]
    for word in ("BAD", "AVERAGE", "GOOD"):
        keys += ["STR_PELLIMORESUBTITLE_EVIDENCE_%s_%d" % (word, v) for v in range(1, 4)]
    keys += ["STR_PELLIMORESUBTITLE_CS_%d" % n for n in (1, 3, 16, 29)]
    keys += ["STR_TR_MENU_%s" % c for c in RANGE_CHALLENGES]
    keys += sorted(REMARKS)
    return keys


ROMAN = {"I": "I", "II": "II", "III": "III", "IV": "IV", "V": "V"}
DROP = ("STR_FRONTEND_DESC_", "STR_GAMESTATS_", "STR_STAGE_COMPLETE_", "STR_MUGSHOTS_", "STR_WEAPONS_",
        "STR_CHEAT_", "STR_CREDITS_", "STR_")


def readable(key):
    if key in TEXTS:
        return TEXTS[key]
    if key in REMARKS:
        return REMARKS[key]
    m = re.fullmatch(r"STR_LEVEL(\d)_MISSIONS_(\d)([A-C])", key)
    if m:
        return "Act %s stage %s: objective %s" % m.groups()
    if key.startswith("STR_PELLIMORESUBTITLE_"):
        words = key[len("STR_PELLIMORESUBTITLE_"):].lower().split("_")
        return "Captain: " + " ".join("act " + w[1:] if re.fullmatch(r"l\d", w) else w for w in words)
    m = re.fullmatch(r"STR_LEVEL_ACT_(\d)", key)
    if m:
        return "Act " + m.group(1)
    rest = key
    for p in DROP:
        if rest.startswith(p):
            rest = rest[len(p):]
            break
    words = []
    for w in rest.split("_"):
        if w in ROMAN:
            words.append(w)
        elif re.fullmatch(r"ACT\d", w):
            words.append("Act " + w[3:])
        elif re.fullmatch(r"STAGE(I+|IV|V)", w):
            words.append("Stage " + w[5:])
        elif w.startswith("ACT") and w[3:] in ROMAN:
            words.append("Act " + w[3:])
        else:
            words.append(w.capitalize())
    return " ".join(words)


def gather():
    keys = []
    seen = set()
    for folder in ("game",):
        for root, _, files in os.walk(os.path.join(TOP, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                    for k in KEY.findall(f.read()):
                        if k not in seen:
                            seen.add(k)
                            keys.append(k)
    for k in built_keys():
        if k not in seen:
            seen.add(k)
            keys.append(k)
    keys.sort()
    out = []
    for k in keys:
        if k in out:
            continue
        out.append(k)
        for follower in SEQUENCES.get(k, []):
            if follower in out:
                out.remove(follower)
            out.append(follower)
    return out


def render(keys):
    lines = ["// Generated by scripts/gen_demo_strings.py from the game's sources: do not edit.",
             "// Every \"STR_\" key the game uses, with a readable English text, in table order.",
             '#include "tools/demodata/demo_strings.h"', "", "namespace demodata {", "",
             "const DemoString kGameStrings[] = {"]
    for k in keys:
        lines.append('    {"%s", "%s"},' % (k, readable(k).replace('"', '\\"')))
    lines += ["};", "const int kGameStringCount = int(sizeof kGameStrings / sizeof kGameStrings[0]);", "",
              "}  // namespace demodata", ""]
    return "\n".join(lines)


def main():
    text = render(gather())
    if "--check" in sys.argv:
        with open(OUT, encoding="utf-8") as f:
            if f.read() != text:
                print("demo_strings_table.cpp is out of date: run scripts/gen_demo_strings.py")
                return 1
        return 0
    with open(OUT, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
