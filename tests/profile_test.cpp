// Acceptance profiles: each rule judged on images built to pass and to break
// it, the faults a profile file can have, a profile made of a good image
// that the image passes, what --check --profile reports and returns, and
// how a saved report's profile is read back and judged again for its page.
#include "check_json.h"
#include "listing_capture.h"
#include "map_capture.h"
#include "test_files.h"

#include "builder/image_builder.h"
#include "common/format.h"
#include "common/profile_words.h"
#include "common/verdict_words.h"
#include "examples/example_images.h"
#include "model/profile_judgement.h"
#include "platform/files.h"
#include "readers/check_reports.h"
#include "readers/json_reader.h"
#include "readers/profile_facts_reader.h"
#include "readers/profile_reader.h"
#include "writers/check/profile_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace disklens::testing {
namespace {

using namespace vqdbuild;

// A track of one sector, its block under key `cylinder + 1`.
Bytes sectorTrack(std::uint32_t cylinder, std::uint32_t density = 2, std::uint32_t flag = 0)
{
    // The one descriptor has to agree with the IMGE record below: its 96 bits are repeated as
    // DataBits and Bits, and BlockCnt counts it. In the cases of this file density 2 is judged as
    // Auto and 1 as Noise, and flag 1 makes the track's elements fuzzy.
    const Descriptor sector{.BlkBits = 96, .dataStream = stream({dataElement(1, {0x44, 0x89})})};
    return join({record("IMGE", imageBody({.Cyl = cylinder,
                                           .DensType = density,
                                           .Size = 100,
                                           .DataBits = 96,
                                           .Bits = 96,
                                           .BlockCnt = 1,
                                           .Flag = flag,
                                           .DataID = cylinder + 1})),
                 dataRecord(dataBlock({sector}), cylinder + 1)});
}

// Even a record with an empty body takes 12 bytes, so leaving out ten ends the image inside its
// last record, which for goodDisk() is the CTEI one. The image must hold at least ten bytes.
Bytes cutShort(const Bytes& image)
{
    return Bytes(image.begin(), image.end() - 10);
}

// Cylinders 0-1 of head 0, declared so, of an HVL capture for the Amiga with its CTEI record.
Bytes goodDisk(std::uint32_t secondDensity = 2)
{
    // A second density of 1 changes nothing but the track of cylinder 1, head 0, which the reports
    // write as 01.0. Whatever a test finds different between the two disks therefore comes from
    // that one track. Encoder 2 is reported as HVL and platform 1 as Amiga.
    return join({record("ZOLT", {}),
                 record("INFO", infoBody({.Encoder = 2, .MaxCyl = 1, .MaxHead = 0, .Platform = {1, 0, 0, 0}})),
                 sectorTrack(0), sectorTrack(1, secondDensity), record("CTEI", extensionInfoBody({}))});
}

// Takes the members of the rules object without its braces and wraps them in a version 1 profile
// named "delivery", the name that later shows up in collections judged by it.
Profile profileOf(const std::string& rules)
{
    std::variant<Profile, std::string> read =
        readProfile(R"({"profile_version":1,"name":"delivery","rules":{)" + rules + "}}");
    // The message is evaluated only when the expectation fails; with a profile in the variant,
    // std::get would throw here.
    EXPECT_TRUE(std::holds_alternative<Profile>(read)) << std::get<std::string>(read);
    // A function that returns a value cannot use ASSERT, so after a fault the test goes on with an
    // empty profile, already marked as failed.
    return std::holds_alternative<Profile>(read) ? std::get<Profile>(read) : Profile{};
}

// What the --check line says of `image` judged by `rules`: "" when it passes.
std::string brokenWords(const Bytes& image, const std::string& rules)
{
    const Profile profile = profileOf(rules);
    // The same path a check takes: the bytes become a disk model, the model is reduced to facts,
    // and only the facts are judged.
    const ProfileResult result = judgeByProfile(profile, profileFactsOf(diskOf(image)));
    return writtenText([&](Output& out) { writeProfileWords(out, profile, result); });
}

// Each case is a set of rules, an image and the exact words expected. The words begin with a space
// because they are appended to the image's line.
TEST(Profile, EachRulePassesItsImageAndNamesWhatBreaksIt)
{
    const Bytes noise = goodDisk(1);
    struct Case {
        std::string rules;
        Bytes image;
        std::string words;
    };
    // "first" and "last" ask for exactly that range, while "min" and "max" only bound it:
    // cylinders 0-1 break 0 to 79 although they lie within it, and pass a min of 0 with a max of
    // 1. Track states other than intact have to be listed: with ["noise"] the intact track 00.0
    // passes unlisted, and with an empty list only track 01.0 is named. Several broken rules share
    // one bracket, parted by semicolons.
    std::vector<Case> cases = {
        {R"("cylinders":{"first":0,"last":1})", goodDisk(), ""},
        {R"("cylinders":{"first":0,"last":79})", goodDisk(), " [profile: 1 rule broken: cylinders 0-1, expected 0-79]"},
        {R"("cylinders":{"min":0,"max":1},"heads":{"max":0})", goodDisk(), ""},
        {R"("cylinders":{"min":2})", goodDisk(), " [profile: 1 rule broken: cylinders 0-1, expected from 2 on]"},
        {R"("heads":{"first":0,"last":1})", goodDisk(), " [profile: 1 rule broken: heads 0, expected 0-1]"},
        {R"("tracks":{"min":2,"max":2})", goodDisk(), ""},
        {R"("tracks":{"min":3})", goodDisk(), " [profile: 1 rule broken: tracks 2, expected at least 3]"},
        {R"("encoders":["HVL"],"platforms":["Amiga"])", goodDisk(), ""},
        {R"("encoders":["ZOLT"],"platforms":["PC"])", goodDisk(),
         " [profile: 2 rules broken: encoder HVL, expected ZOLT; platform Amiga, expected PC]"},
        {R"("densities":{"forbidden":["Noise"]})", goodDisk(), ""},
        {R"("densities":{"forbidden":["Noise"]})", noise, " [profile: 1 rule broken: density Noise on track 01.0]"},
        {R"("densities":{"allowed":["Auto"]})", noise, " [profile: 1 rule broken: density Noise on track 01.0]"},
        {R"("track_states":["noise"])", noise, ""},
        {R"("track_states":[])", noise, " [profile: 1 rule broken: track state noise on track 01.0]"},
        {R"("fuzzy_elements":false)", goodDisk(), ""},
        {R"("required_records":["CTEI"],"unknown_records":false,"zero_padding":false)", goodDisk(), ""},
        {R"("required_records":["CTEI","CTEX"])", goodDisk(), " [profile: 1 rule broken: no CTEX record]"},
        {R"("zero_padding":false)", join({goodDisk(), Bytes(16, 0)}), " [profile: 1 rule broken: zero padding]"},
        {R"("unknown_records":false)", join({goodDisk(), record("ABCD", {})}),
         " [profile: 1 rule broken: records of unknown kinds]"},
        {R"("verdicts":["ok"])", goodDisk(), ""},
        {R"("verdicts":["ok"])", noise, " [profile: 1 rule broken: verdict NOTES, expected OK]"},
        {R"("file_size":{"max":100})", goodDisk(),
         " [profile: 1 rule broken: file size " + std::to_string(goodDisk().size()) +
             " bytes, expected at most 100 bytes]"},
    };
    // Track 01.0 keeps density 2 and gets flag 1, so it is fuzzy without being noise. This disk
    // has no CTEI record, which does not matter as neither case below requires one.
    const Bytes fuzzy = join({record("ZOLT", {}), record("INFO", infoBody({.MaxCyl = 1, .MaxHead = 0})), sectorTrack(0),
                              sectorTrack(1, 2, 1)});
    cases.push_back({R"("fuzzy_elements":false)", fuzzy, " [profile: 1 rule broken: fuzzy elements on track 01.0]"});
    // The same image passes once the state is listed, so a fuzzy track is a matter of the profile
    // and not a fault in itself.
    cases.push_back({R"("track_states":["fuzzy"])", fuzzy, ""});
    for (const Case& one : cases)
        EXPECT_EQ(brokenWords(one.image, one.rules), one.words) << one.rules;
}

// A saved report's facts judge as the model's do, with every track and rule.
TEST(Profile, TheFactsOfASavedReportJudgeAsTheModelDoes)
{
    // Strict on purpose, with limits such as 100 tracks or 10 bytes that small images cannot meet.
    // The more rules break, the more facts end up in the words compared below, and a fact lost in
    // saving shows as a difference.
    const Profile profile = profileOf(
        R"("cylinders":{"first":0,"last":79},"heads":{"first":0,"last":1},"tracks":{"min":100},"encoders":["ZOLT"],)"
        R"("platforms":["PC"],"densities":{"allowed":["Auto"],"outside_range":true},"track_states":[],)"
        R"("fuzzy_elements":false,"required_records":["CTEX"],"unknown_records":false,"verdicts":["ok"],)"
        R"("zero_padding":false,"file_size":{"max":10})");
    for (const auto& example : exampleImages()) {
        const ProfileFacts modelFacts = profileFactsOf(diskOf(example.bytes));
        const std::string object = writtenText([&](Output& out) {
            // The verdict and the size stand beside the facts in a saved line, not among them, so
            // they are written here by hand. The object is left open for the facts writer and
            // closed after it.
            print<"{\"verdict\":\"%s\",\"size\":%u">(out, jsonNameOf(modelFacts.verdict), *modelFacts.size);
            writeProfileFactsJson(out, modelFacts);
            writeText(out, "}");
        });
        const JsonDocument document(object);
        ASSERT_TRUE(document.ok()) << document.error();
        // Empty when the facts are absent or contradict each other, as in the objects at the end
        // of this test.
        const std::optional<ProfileFacts> saved = savedProfileFacts(document.root());
        ASSERT_TRUE(saved) << object;
        // Both sets of facts go through the same judge and the same writer, so differing words can
        // only come from differing facts.
        const auto words = [&](const ProfileFacts& facts) {
            return writtenText([&](Output& out) { writeProfileWords(out, profile, judgeByProfile(profile, facts)); });
        };
        EXPECT_EQ(words(*saved), words(modelFacts)) << example.name;
        // Guards the comparison above: two empty texts would be equal too. The plural asks for at
        // least two broken rules in each example.
        EXPECT_NE(words(*saved).find("rules broken"), std::string::npos);
    }
    // Facts that do not hold together judge nothing.
    for (const char* object :
         {R"({"verdict":"ok","size":1})",
          R"({"verdict":"ok","size":1,"profile_facts":{"range":[5,1,0,0],"declared":true,"tracks":0,"encoder":null,)"
          R"("platforms":[0,0,0,0],"ctei":0,"ctex":0,"unknown_records":false,"zero_padding":false,"track_runs":[]}})",
          R"({"verdict":"ok","size":1,"profile_facts":{"range":null,"declared":false,"tracks":0,"encoder":null,)"
          R"("platforms":[0,0,0,0],"ctei":0,"ctex":0,"unknown_records":false,"zero_padding":false,)"
          R"("track_runs":[[0,0,18446744073709551615,2,"#",0]]}})"}) {
        const JsonDocument document(object);
        ASSERT_TRUE(document.ok());
        EXPECT_FALSE(savedProfileFacts(document.root())) << object;
    }
}

TEST(Profile, AFileThatIsNoImageIsNotJudgedNeverPassed)
{
    // The list accepts even "unreadable", so the verdict rule gives no ground for refusing the
    // file. It still must not pass: passed() needs a judgement, not just the absence of broken
    // rules.
    const Profile profile = profileOf(R"("verdicts":["ok","notes","damaged","unreadable"])");
    const ProfileResult result = judgeByProfile(profile, profileFactsOf(diskOf(text("not an image at all"))));
    EXPECT_FALSE(result.judged);
    EXPECT_FALSE(result.passed());
    EXPECT_EQ(writtenText([&](Output& out) { writeProfileWords(out, profile, result); }), " [profile: not judged]");
}

TEST(Profile, FaultsOfAProfileNameTheirPlace)
{
    // Each error begins with the place of the fault, written as a path from the top of the profile
    // with list entries counted from 0, such as rules.platforms[0].
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[1,2", "not JSON: "},
        {R"({"name":"x","rules":{}})", "the profile: it has no \"profile_version\""},
        {R"({"profile_version":2,"name":"x"})", "profile_version: version 2 is not one this release reads (1)"},
        {R"({"profile_version":1,"name":"x","rules":{"cylinder":{}}})", "rules.cylinder: unknown rule"},
        {R"({"profile_version":1,"name":"x","rules":{"cylinders":{"min":80,"max":79}}})",
         "rules.cylinders: min 80 is above max 79"},
        {R"({"profile_version":1,"name":"x","rules":{"heads":{"first":1,"last":0}}})",
         "rules.heads: 1 as first is above 0 as last"},
        {R"({"profile_version":1,"name":"x","rules":{"tracks":{"min":-1}}})",
         "rules.tracks.min: a whole number from 0 on is expected"},
        {R"({"profile_version":1,"name":"x","rules":{"encoders":"HVL"}})", "rules.encoders: a list is expected"},
        {R"({"profile_version":1,"name":"x","rules":{"platforms":["Amigo"]}})",
         "rules.platforms[0]: unknown label \"Amigo\""},
        {R"({"profile_version":1,"name":"x","rules":{"track_states":["damaged"]}})",
         "rules.track_states[0]: unknown name \"damaged\""},
        {R"({"profile_version":1,"name":"x","rules":{"zero_padding":"no"}})",
         "rules.zero_padding: true or false is expected"},
        {R"({"profile_version":1,"name":"x","rules":{"densities":{"allowed":["Auto"],"also":1}}})",
         "rules.densities: unknown name \"also\""},
    };
    for (const auto& [text, error] : cases) {
        const std::variant<Profile, std::string> read = readProfile(text);
        // Has to be fatal, as std::get on the next line would throw if the text had been read as a
        // profile.
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << text;
        // Only the beginning is compared, because "not JSON: " is followed by the parser's own
        // words. An error shorter than expected still differs.
        EXPECT_EQ(std::get<std::string>(read).substr(0, error.size()), error) << text;
    }
}

// Keeps the files of a test in one scratch folder. The folder is known only after SetUp, so a
// derived fixture has to call this SetUp before it uses file().
class ProfileCheck : public ::testing::Test {
protected:
    void SetUp() override { folder = utf8Path(scratchDirectory("disklens-profile")); }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    std::string folder;
};

// The profile is taken from what the tool prints, saved unchanged and handed back to it, so this
// also proves that --profile reads what --profile-of writes.
TEST_F(ProfileCheck, AProfileOfAGoodImageIsPassedAndADeliveryIsJudgedByIt)
{
    writeFile(file("good.vqd"), goodDisk());
    writeFile(file("noise.vqd"), goodDisk(1));
    const CommandResult made = runTool({"--profile-of", file("good.vqd"), "contract"});
    ASSERT_EQ(made.status, 0) << made.standardError;
    writeFile(file("contract.json"), text(made.standardOutput));

    const CommandResult good = runTool({"--check", "--profile", file("contract.json"), file("good.vqd")});
    EXPECT_EQ(good.status, 0) << good.standardOutput;
    EXPECT_NE(good.standardOutput.find("profile contract: 1 passed, 0 broken, 0 not judged"), std::string::npos);

    // NOTES are accepted, the noise track is not: status 6, and --quiet shows it.
    const CommandResult noisy =
        runTool({"--check", "--quiet", "--profile", file("contract.json"), file("good.vqd"), file("noise.vqd")});
    EXPECT_EQ(noisy.status, 6);
    const std::vector<std::string> lines = linesOf(noisy.standardOutput);
    // The good image has no line of its own under --quiet, which leaves the noise image's line and
    // one more.
    ASSERT_EQ(lines.size(), 2u) << noisy.standardOutput;
    // One track breaks two rules here, as noise is both a density and a track state; each is
    // counted and named.
    EXPECT_EQ(lines[0], "NOTES " + file("noise.vqd") +
                            " (noise on track 01.0) [profile: 2 rules broken: density Noise on track 01.0; track "
                            "state noise on track 01.0]");

    // Damage wins over the profile.
    writeFile(file("cut.vqd"), cutShort(goodDisk()));
    // On its own the noise image gives 6; together with the cut one the run returns 3.
    EXPECT_EQ(runTool({"--check", "--profile", file("contract.json"), file("noise.vqd"), file("cut.vqd")}).status, 3);
}

TEST_F(ProfileCheck, ABadProfileIsAUsageErrorAndADamagedImageMakesNone)
{
    writeFile(file("good.vqd"), goodDisk());
    // Well-formed JSON whose fault lies in a rule, so the message has to name the rule and not the
    // syntax.
    writeFile(file("bad.json"), text(R"({"profile_version":1,"name":"x","rules":{"cylinders":{"min":9,"max":1}}})"));
    const CommandResult bad = runTool({"--check", "--profile", file("bad.json"), file("good.vqd")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.standardError.find("rules.cylinders: min 9 is above max 1"), std::string::npos) << bad.standardError;
    // The profile is refused before anything is reported about an image, even though the image
    // itself is good.
    EXPECT_TRUE(bad.standardOutput.empty());

    writeFile(file("cut.vqd"), cutShort(goodDisk()));
    // Nothing is printed for a damaged image, so a profile redirected to a file cannot be mistaken
    // for a usable one.
    const CommandResult damaged = runTool({"--profile-of", file("cut.vqd")});
    EXPECT_EQ(damaged.status, 3);
    EXPECT_TRUE(damaged.standardOutput.empty());
    writeFile(file("text.vqd"), text("no image"));
    EXPECT_EQ(runTool({"--profile-of", file("text.vqd")}).status, 4);
}

// A saved report's lines into a collection: the error of the first that is refused.
std::string collected(const std::string& report, CheckCollection& collection)
{
    // takeCheckLine answers with an empty string when it accepts a line. Lines accepted before a
    // refusal stay in the collection.
    for (const std::string& line : linesOf(report))
        if (std::string error = takeCheckLine(line, "report.jsonl", collection); !error.empty())
            return error;
    return {};
}

// Keeps the order of the collection, which for checked() is good, noise, text, so outcomes can be
// compared by position.
std::vector<ProfileOutcome> outcomesOf(const CheckCollection& collection)
{
    std::vector<ProfileOutcome> outcomes;
    for (const PageImage& image : collection.images)
        outcomes.push_back(image.profile);
    return outcomes;
}

// "rule: words | expected | found | tracks" for each rule the image breaks.
std::vector<std::string> brokenOf(const CheckCollection& collection, std::size_t image)
{
    // The index has to be within the collection's images. A rule about the disk as a whole, such
    // as the number of tracks, has no tracks to name, and its text then ends in "| " with nothing
    // after it.
    std::vector<std::string> broken;
    for (const ReportBrokenRule* rule : collection.brokenRulesOf(collection.images[image]))
        broken.push_back(std::string(jsonNameOf(rule->rule)) + ": " + rule->words + " | " + rule->expected + " | " +
                         rule->found + " | " + rule->tracks);
    return broken;
}

// A good image, one with a noise track and a file that is no image, checked by a profile of the good one.
class SavedProfileReport : public ProfileCheck {
protected:
    // The base SetUp comes first because file() needs its folder. If the profile cannot be made,
    // the fatal failure here keeps the test body from running.
    void SetUp() override
    {
        ProfileCheck::SetUp();
        writeFile(file("good.vqd"), goodDisk());
        writeFile(file("noise.vqd"), goodDisk(1));
        writeFile(file("text.vqd"), text("no image"));
        const CommandResult made = runTool({"--profile-of", file("good.vqd"), "contract"});
        ASSERT_EQ(made.status, 0) << made.standardError;
        writeFile(file("contract.json"), text(made.standardOutput));
    }
    // Adds the three files behind the given options and puts --check in front. Their fixed order
    // is what the tests rely on when they use index 0 for the good image, 1 for the noise one and
    // 2 for the text file.
    CommandResult checked(std::vector<std::string> options) const
    {
        for (const char* name : {"good.vqd", "noise.vqd", "text.vqd"})
            options.push_back(file(name));
        options.insert(options.begin(), "--check");
        return runTool(options);
    }
};

TEST_F(SavedProfileReport, HowEachImageFaredIsReadBackInTheWordsOfItsLine)
{
    const CommandResult report = checked({"--json", "--profile", file("contract.json")});
    // The file that is no image decides the status: the good and the noise image alone would give
    // 6 for the broken profile.
    ASSERT_EQ(report.status, 4);
    CheckCollection collection;
    ASSERT_EQ(collected(report.standardOutput, collection), "");
    EXPECT_EQ(outcomesOf(collection),
              (std::vector{ProfileOutcome::passed, ProfileOutcome::broken, ProfileOutcome::notJudged}));
    EXPECT_EQ(collection.profileNames, std::vector<std::string>{"contract"});
    EXPECT_EQ(brokenOf(collection, 1), (std::vector<std::string>{
                                           "densities: density Noise on track 01.0 | Auto | Noise | 01.0",
                                           "track_states: track state noise on track 01.0 | intact | noise | 01.0",
                                       }));
    // What the --check line says, word for word.
    const std::string line = linesOf(checked({"--profile", file("contract.json")}).standardOutput)[1];
    EXPECT_NE(line.find("[profile: 2 rules broken: density Noise on track 01.0; track state noise on track 01.0]"),
              std::string::npos)
        << line;
    EXPECT_TRUE(collection.brokenRulesOf(collection.images[0]).empty());
    // One saved report makes one part. Its tally of one passed, one broken and one not judged
    // accounts for the three files.
    ASSERT_EQ(collection.parts.size(), 1u);
    ASSERT_TRUE(collection.parts[0].profile);
    EXPECT_EQ(collection.parts[0].profile->name, "contract");
    EXPECT_EQ(collection.parts[0].profile->version, 1u);
    EXPECT_EQ(collection.parts[0].profile->tally.passed, 1u);
    EXPECT_EQ(collection.parts[0].profile->tally.broken, 1u);
    EXPECT_EQ(collection.parts[0].profile->tally.notJudged, 1u);

    // A check without a profile: no outcome at all.
    CheckCollection plain;
    ASSERT_EQ(collected(checked({"--json"}).standardOutput, plain), "");
    // "none" says that no profile was asked for, which is not the same as "notJudged", the outcome
    // of a file that a profile could not be applied to.
    EXPECT_EQ(outcomesOf(plain), std::vector<ProfileOutcome>(3, ProfileOutcome::none));
    EXPECT_FALSE(plain.parts[0].profile);
}

TEST_F(SavedProfileReport, AnotherProfileJudgesTheSavedFactsAndNothingWithoutThem)
{
    // The good image passes "contract" but has only two tracks, so it must fail here. That shows
    // the new judgement replaces the saved one.
    const Profile stricter = profileOf(R"("verdicts":["ok"],"tracks":{"min":3})");
    const std::string withFacts = checked({"--json", "--profile", file("contract.json")}).standardOutput;
    CheckCollection judged;
    // Has to be set before the first line is taken, since images are judged as their lines come
    // in. The collection holds only a pointer, so the profile must outlive that.
    judged.judgeBy = &stricter;
    ASSERT_EQ(collected(withFacts, judged), "");
    EXPECT_EQ(outcomesOf(judged),
              (std::vector{ProfileOutcome::broken, ProfileOutcome::broken, ProfileOutcome::notJudged}));
    // The name of the profile the check was made with, "contract", is not kept beside it.
    EXPECT_EQ(judged.profileNames, std::vector<std::string>{"delivery"});
    EXPECT_EQ(brokenOf(judged, 0),
              std::vector<std::string>{"tracks: tracks 2, expected at least 3 | at least 3 | 2 | "});
    // Broken rules come in a fixed order and not in that of the profile's text, where "verdicts"
    // stands before "tracks".
    EXPECT_EQ(brokenOf(judged, 1), (std::vector<std::string>{
                                       "tracks: tracks 2, expected at least 3 | at least 3 | 2 | ",
                                       "verdicts: verdict NOTES, expected OK | OK | NOTES | ",
                                   }));
    // The same as a check by that profile says.
    writeFile(file("stricter.json"), text(R"({"profile_version":1,"name":"delivery","rules":{"verdicts":["ok"],)"
                                          R"("tracks":{"min":3}}})"));
    const std::vector<std::string> lines = linesOf(checked({"--profile", file("stricter.json")}).standardOutput);
    EXPECT_NE(lines[1].find("[profile: 2 rules broken: tracks 2, expected at least 3; verdict NOTES, expected OK]"),
              std::string::npos)
        << lines[1];

    // A report of a check without a profile holds no facts: not judged, never passed.
    CheckCollection withoutFacts;
    withoutFacts.judgeBy = &stricter;
    ASSERT_EQ(collected(checked({"--json"}).standardOutput, withoutFacts), "");
    // Without judgeBy the same kind of report gives "none"; asking for a profile turns that into
    // "notJudged".
    EXPECT_EQ(outcomesOf(withoutFacts), std::vector<ProfileOutcome>(3, ProfileOutcome::notJudged));
}

TEST_F(SavedProfileReport, AProfileThatIsNotOneOfACheckIsRefused)
{
    const std::string report = checked({"--json", "--profile", file("contract.json")}).standardOutput;
    const std::vector<std::string> lines = linesOf(report);
    // The noise image's line and the summary are references into `lines`, which has to stay alive
    // and unchanged while the cases are built.
    const std::string& broken = lines[1];
    const std::string& summary = lines.back();
    // Changes the first occurrence only; of the two broken rules in the line, one spoilt is
    // enough. The expectation catches a pattern that is no longer in the report, as the case would
    // otherwise test an unchanged line. Returning early then avoids replace(), which throws for a
    // position past the end.
    const auto changed = [](std::string line, const std::string& from, const std::string& to) {
        const std::size_t at = line.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? line : line.replace(at, from.size(), to);
    };
    // Two kinds of fault: members that are missing or of the wrong type, and members that are
    // sound by themselves but contradict each other, such as a profile marked as passed that still
    // lists broken rules.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {changed(broken, R"("rule":"densities")", R"("rule":"colour")"),
         "a broken rule of a profile without its rule, expected, found, track_count and tracks"},
        {changed(broken, R"("track_count":1,)", ""),
         "a broken rule of a profile without its rule, expected, found, track_count and tracks"},
        {changed(broken, R"("passed":false)", R"("passed":true)"),
         "a profile that passed and broke rules, or was not judged"},
        {changed(broken, R"("judged":true,)", ""), "a profile without its name, judged, passed and broken"},
        {changed(broken, R"("judged":true,)", R"("judged":false,)"),
         "a profile that passed and broke rules, or was not judged"},
        {changed(summary, R"("not_judged":1)", R"("not_judged":"one")"),
         "a summary whose profile is not the counts of a check by a profile"},
    };
    for (const auto& [line, error] : cases) {
        // A new collection for each case, so that no line taken earlier can be the cause of a
        // refusal.
        CheckCollection collection;
        EXPECT_EQ(takeCheckLine(line, "report.jsonl", collection), error) << line;
    }
}

// The page of --check --html --profile is the page --report makes of its
// saved report; --report --profile judges by another profile, and refuses a bad one.
TEST_F(SavedProfileReport, TheReportPageOfACheckByAProfile)
{
    writeFile(file("check.jsonl"), {});
    // One run writes both the JSON lines and the page. The text file is left out, so the status is
    // 6 for the broken profile and not 4.
    const CommandResult check = runExecutable({"--check", "--json", "--profile", file("contract.json"), "--html",
                                               file("check.html"), file("good.vqd"), file("noise.vqd")},
                                              {.standardOutputPath = file("check.jsonl")});
    ASSERT_EQ(check.status, 6) << check.standardError;
    const CommandResult report = runTool({"--report", file("report.html"), file("check.jsonl")});
    ASSERT_EQ(report.status, 0) << report.standardError;
    const std::string page = readFile(file("report.html"));
    // Equal byte for byte, so nothing on the page may depend on whether it came from the check or
    // from its saved report.
    EXPECT_EQ(readFile(file("check.html")), page);
    for (const char* shown : {R"(data-profile-count="passed">1<)", R"(data-profile-count="broken">1<)",
                              R"(<option value="densities">density types (1)</option>)", R"("profiles":"12")"})
        EXPECT_NE(page.find(shown), std::string::npos) << shown;

    writeFile(file("stricter.json"), text(R"({"profile_version":1,"name":"stricter","rules":{"tracks":{"min":3}}})"));
    // The images are not among the arguments: the judgement rests on the facts saved in
    // check.jsonl alone. Both disks have two tracks and three are asked for, hence 0 passed and 2
    // broken.
    const CommandResult again =
        runTool({"--report", file("again.html"), "--profile", file("stricter.json"), file("check.jsonl")});
    ASSERT_EQ(again.status, 0) << again.standardError;
    const std::string judged = readFile(file("again.html"));
    for (const char* shown : {R"(data-profile-count="passed">0<)", R"(data-profile-count="broken">2<)",
                              R"(<option value="tracks">tracks (2)</option>)", "<q>stricter</q>"})
        EXPECT_NE(judged.find(shown), std::string::npos) << shown;

    // The rules broken count among the text a report may hold: megabytes of them are refused, not held.
    const std::vector<std::string> objects = linesOf(readFile(file("check.jsonl")));
    const std::string expected = R"("expected":"Auto")";
    // Fatal, because the replacement in the loop below would throw if the text were not found.
    ASSERT_NE(objects[1].find(expected), std::string::npos) << objects[1];
    std::string wordy;
    for (int image = 0; image < 80; ++image) {
        // Each its own, as a rule held once costs the images after it nothing.
        std::string line = objects[1];
        // The number in front makes each text different, so none can be shared with an earlier
        // image. 80 texts of 256 KiB come to 20 MiB.
        wordy += line.replace(line.find(expected), expected.size(),
                              R"("expected":")" + std::to_string(image) + std::string(256 << 10, 'x') + "\"") +
                 "\n";
    }
    // The summary of the real report closes the file; the run must end over the amount of text.
    writeFile(file("wordy.jsonl"), text(wordy + objects.back() + "\n"));
    const CommandResult wordyReport = runTool({"--report", file("wordy.html"), file("wordy.jsonl")});
    EXPECT_EQ(wordyReport.status, 1);
    EXPECT_NE(wordyReport.standardError.find("more text than a check report holds"), std::string::npos)
        << wordyReport.standardError;

    writeFile(file("bad.json"), text(R"({"profile_version":1,"name":"x","rules":{"heads":{"min":2,"max":1}}})"));
    const CommandResult bad =
        runTool({"--report", file("bad.html"), "--profile", file("bad.json"), file("check.jsonl")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.standardError.find("rules.heads: min 2 is above max 1"), std::string::npos) << bad.standardError;
    // A refused profile must not leave a page behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(file("bad.html")));
}

#if defined(DISKLENS_PYTHON) && !defined(_WIN32)
// python3 and its jsonschema module run on the build machine, not under Windows.
// The report of a check by a profile, under the published schema, and the
// profile a good image gives, under the profile's schema.
TEST_F(ProfileCheck, ReportsAndProfilesValidateAgainstTheirSchemas)
{
    writeFile(file("good.vqd"), goodDisk());
    writeFile(file("noise.vqd"), goodDisk(1));
    writeFile(file("text.vqd"), text("no image"));
    const CommandResult made = runTool({"--profile-of", file("good.vqd")});
    ASSERT_EQ(made.status, 0);
    std::string oneLine = made.standardOutput;
    // The validator reads one JSON value per line, while the profile may be printed over several.
    // Dropping the newlines is harmless, as JSON allows them only between tokens; inside a string
    // they are escaped.
    std::erase(oneLine, '\n');
    writeFile(file("profile.json"), text(made.standardOutput));
    writeFile(file("profile.jsonl"), text(oneLine + "\n"));
    const CommandResult report = runTool({"--check", "--json", "--profile", file("profile.json"), file("good.vqd"),
                                          file("noise.vqd"), file("text.vqd")});
    // 4 because of the text file, which puts an image that was not judged into the validated
    // report as well.
    EXPECT_EQ(report.status, 4);
    writeFile(file("report.jsonl"), text(report.standardOutput));
    EXPECT_EQ(std::system(schemaValidationOf(file("report.jsonl")).c_str()), 0);
    // The script and the schema are named by relative paths, so the test has to run in the
    // directory that holds them.
    const std::string profileValidation = std::string(DISKLENS_PYTHON) +
                                          " tests/json/validate_json_lines.py schema/profile.schema.json " +
                                          file("profile.jsonl");
    EXPECT_EQ(std::system(profileValidation.c_str()), 0);
}
#endif

}  // namespace
}  // namespace disklens::testing
