// Files of a few hundred bytes that claim gigabytes: loading them costs
// memory and work in proportion to the bytes present, and a store that does
// not fit fails into NULL with code 14 instead of ending the process. Work is
// bounded by the processor time the loading child uses, never by the time on
// the wall, which a busy machine stretches at will.
#include "io/io_support.h"
#include "robust/child.h"


using namespace iotest;
using robust::ChildResult;
using robust::kAddressSanitizer;
using robust::runInChild;

namespace {

const long kMaxGrowthKiB = 64 * 1024;

// Bytes a case claims for its voxel stores.
const double kHugeClaim = 8e9;

// Processor time a load may take. Doing anything for each of 8e9 claimed
// bytes, even one machine cycle apiece, takes more than two seconds, while
// refusing such a file takes a few milliseconds (AddressSanitizer included):
// one second tells the two apart with room to spare. A claim of 1e5 one-voxel bands
// through a pipe legitimately makes every band (under a second with
// AddressSanitizer on a loaded machine); the limit leaves it several times
// that.
const double kHugeClaimCpuSeconds = 1.0;
const double kManyBandsCpuSeconds = 5.0;

// A first record that is intact, so that reading gets under way before the
// body runs out.
std::string firstZlibRecord(size_t sliceBytes)
{
  return zlibRecord(std::string(sliceBytes, '\x07'));
}

struct CostCase {
  const char* name;
  std::string file;
  double claimed;
  double maxCpuSeconds;
};

std::vector<CostCase> costCases()
{
  const std::string huge = "2000 2000 2000";
  return {
      {"ZlibBodyCut", head(lines(huge, "zlib")) + be32(40) + std::string(20, 'x'), kHugeClaim,
       kHugeClaimCpuSeconds},
      {"ZlibHeaderOnly", head(lines(huge, "zlib")), kHugeClaim, kHugeClaimCpuSeconds},
      {"RawBodyCut", head(lines(huge, "none")) + be32(4000000) + std::string(64, '\x01'), kHugeClaim,
       kHugeClaimCpuSeconds},
      {"ManyBands", head(lines("1 1 1", "zlib", "", "gvxUChar", "100000")) + firstZlibRecord(1), 1e5,
       kManyBandsCpuSeconds},
      {"ManyBandsRaw", head(lines("1 1 1", "none", "", "gvxUChar", "100000")) + rawRecord("\x05"), 1e5,
       kManyBandsCpuSeconds},
  };
}

// The code a case gives: 37 for its missing data, unless the machine's memory
// could not hold what it claims, which the loader tells first (14).
int expectedCode(const CostCase& c)
{
  const double memory = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGE_SIZE));
  return c.claimed > memory ? GVX_ALLOC_ERR : GVX_SLICE_DAMAGED;
}

// Runs a load in a child and returns its cost; the child's status is the
// error code, or 0 when a volume came back.
ChildResult loadInChild(const std::function<gvxVolume*()>& load)
{
  return runInChild([&] {
    gvxErrorCode = GVX_NO_ERROR;
    VolPtr v(load());
    return v ? 0 : gvxErrorCode;
  });
}

// A re-run of one test under an allocation limit carries the limit in MiB in
// this variable.
const char kLimitVariable[] = "GVX_ALLOCATION_LIMIT_MIB";

// Far below the stores the tests run under a limit claim (600 MB and more),
// far above what loading needs besides them.
const long kLimitMiB = 256;

// Runs the current test again in a process of its own in which allocations
// beyond `mib` MiB fail: in a plain build the address space is limited to that
// much above what the process holds when the test starts; AddressSanitizer
// reserves terabytes of shadow at start, so under it its allocator is told to
// refuse any one allocation larger than that, which it reads only at start.
// Returns the exit status of the run: 0 when the test passed there.
int reRunUnderAllocationLimit(long mib)
{
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::string asan = "allocator_may_return_null=1:max_allocation_size_mb=" + std::to_string(mib);
  if (const char* given = std::getenv("ASAN_OPTIONS")) asan = std::string(given) + ":" + asan;
  return robust::exitStatusOf([&] {
    setenv(kLimitVariable, std::to_string(mib).c_str(), 1);
    if (kAddressSanitizer) setenv("ASAN_OPTIONS", asan.c_str(), 1);
    execl("/proc/self/exe", "child", filter.c_str(), static_cast<char*>(nullptr));
    return 126;
  });
}

// True in a run that reRunUnderAllocationLimit started, whose address space
// it then limits (in a plain build).
bool inAllocationLimitedRun()
{
  const char* mib = std::getenv(kLimitVariable);
  if (!mib) return false;
  robust::limitAddressSpaceAbove(size_t(std::atol(mib)) << 20);
  return true;
}

// Refused at once means before the stores are made: under an allocation limit
// below the claims, stores made first would fail with 14 before the missing
// data gave 37.
TEST(LoadCost, ClaimedHugeFilesAreRefusedAtOnceFromAFile)
{
  if (!inAllocationLimitedRun()) {
    EXPECT_EQ(reRunUnderAllocationLimit(kLimitMiB), 0) << "the run under an allocation limit failed";
    return;
  }
  TempDir dir;
  for (const CostCase& c : costCases()) {
    dir.write("v.gvx", c.file);
    const std::string path = dir.file("v.gvx");
    ChildResult r = loadInChild([&] { return gvxLoadRawVolume(path.c_str()); });
    ASSERT_TRUE(r.exited) << c.name;
    EXPECT_EQ(r.status, expectedCode(c)) << c.name << " (" << c.file.size() << " bytes)";
    EXPECT_LT(r.cpuSeconds, c.maxCpuSeconds) << c.name;
    EXPECT_LT(r.rssGrowthKiB, kMaxGrowthKiB) << c.name;
  }
}

// Through a pipe the length is unknown: the stores may be reserved, but only
// the pages of the records that arrive are touched. AddressSanitizer writes
// the shadow of every block it releases (1 GB for an 8 GB reservation), so
// under it only the cases of small stores are measured.
TEST(LoadCost, ClaimedHugeStreamsTouchOnlyWhatArrives)
{
  for (const CostCase& c : costCases()) {
    if (kAddressSanitizer && c.claimed > 1e9) continue;
    ChildResult r = loadInChild([&] { return loadPiped(c.file).release(); });
    ASSERT_TRUE(r.exited) << c.name;
    EXPECT_EQ(r.status, expectedCode(c)) << c.name;
    EXPECT_LT(r.cpuSeconds, c.maxCpuSeconds) << c.name;
    EXPECT_LT(r.rssGrowthKiB, kMaxGrowthKiB) << c.name;
  }
}

// The size check counts each record at its least: files that hold exactly
// that much (a slice of one value compresses close to zlib's limit) load.
TEST(LoadCost, FilesAtTheLeastSizeStillLoad)
{
  TempDir dir;
  for (const char* compression : {"zlib", "none"}) {
    std::string body;
    for (int z = 0; z < 3; z++)
      for (int b = 0; b < 2; b++)
        body += std::string(compression) == "zlib" ? zlibRecord(std::string(200 * 300, char(z + b)))
                                                   : rawRecord(std::string(200 * 300, char(z + b)));
    dir.write("v.gvx", head(lines("200 300 3", compression, "", "gvxUChar", "2")) + body);
    VolPtr v(gvxLoadRawVolume(dir.file("v.gvx").c_str()));
    ASSERT_TRUE(v) << compression;
    EXPECT_EQ(v->getVal(199, 299, 2, 1), 3.0f);
    EXPECT_EQ(v->getVal(0, 0, 1, 0), 1.0f);
  }
}

// The least body of a file is its records at their least: 4 + the slice's
// bytes raw, 4 + slice / 1032 + 6 deflated (deflate codes at most 258 bytes
// in 2 bits, and a zlib stream has a 2-byte header and a 4-byte checksum). A
// body one byte shorter is refused before anything is allocated (37); a body
// of that length is not, so its 600 MB store fails under the limit (14). The
// bodies are holes in sparse files: neither load reads them.
TEST(LoadCost, TheLeastBodyIsCheckedBeforeTheStoresAreMade)
{
  if (!inAllocationLimitedRun()) {
    EXPECT_EQ(reRunUnderAllocationLimit(kLimitMiB), 0) << "the run under an allocation limit failed";
    return;
  }
  const struct {
    const char* compression;
    off_t least;
  } cases[] = {
      {"none", 600 * (4 + 1000000)},  // 600 records of 10^6 bytes
      {"zlib", 600 * (4 + 968 + 6)},  // 10^6 / 1032 = 968.99
  };
  TempDir dir;
  for (const auto& c : cases)
    for (const off_t body : {c.least - 1, c.least}) {
      const std::string text = head(lines("1000 1000 600", c.compression));
      dir.write("v.gvx", text);
      ASSERT_EQ(truncate(dir.file("v.gvx").c_str(), off_t(text.size()) + body), 0);
      gvxErrorCode = GVX_NO_ERROR;
      VolPtr v(gvxLoadRawVolume(dir.file("v.gvx").c_str()));
      EXPECT_FALSE(v);
      EXPECT_EQ(gvxErrorCode, body < c.least ? GVX_SLICE_DAMAGED : GVX_ALLOC_ERR)
          << c.compression << ", a body of " << body << " bytes";
    }
}

// The store of a volume that does not fit fails into NULL with code 14 and
// releases the bands built before it; the process goes on.
int loadUnderLimit()
{
  // Two bands of 600 MB each through a pipe: the size is not known before the
  // stores are made, and the second store does not fit (under
  // AddressSanitizer, whose limit is on one allocation, neither does).
  gvxErrorCode = GVX_NO_ERROR;
  VolPtr v = loadPiped(head(lines("1000 1000 600", "zlib", "", "gvxUChar", "2")) +
                       firstZlibRecord(1000 * 1000));
  return v ? 0 : gvxErrorCode;
}

TEST(LoadCost, AStoreThatDoesNotFitGivesCode14)
{
  if (!inAllocationLimitedRun()) {
    EXPECT_EQ(reRunUnderAllocationLimit(kAddressSanitizer ? kLimitMiB : 1024), 0)
        << "the run under an allocation limit failed or ended the process";
    return;
  }
  EXPECT_EQ(loadUnderLimit(), GVX_ALLOC_ERR);
}

}  // namespace
