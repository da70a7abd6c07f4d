# OpenWrt and Debian packages of the release programs (tools/package, tests/package):
#   make packages          -> dist/: an .ipk (opkg) and an .apk (apk-tools v3) for every OpenWrt
#                             arch a program serves (tools/package/arches.sh), a .deb for amd64
#                             and arm64, and dist/SHA256SUMS; all seven programs (release-all)
#   make test-packages     -> part of make test: the mipsel .ipk and .apk and the amd64 .deb,
#                             made twice (the same bytes), installed, run under qemu, removed by
#                             the real opkg, apk and dpkg; the wrong arch refused; lintian
#   make test-packages-all -> every package of make packages through the same round trip, a
#                             second dist compared byte for byte, dpkg refusing arm64 on amd64
#   make package-tools     -> opkg and apk-tools built from third_party/ (cached, stamped)
# The version is in VERSION; file times are the last commit's (RELEASE_EPOCH).
# (Recursive variables: release.mk, which defines RELEASE_*, is included after this file.)
PKG_TOOLS    = $(RELEASE_DIR)/pkgtools
PKG_TEST_DIR = $(RELEASE_DIR)/packages-test
DIST         = dist
# What make test packages: the programs it builds, one arch of each package format.
PKG_TEST_ONLY = mipsel_24kc amd64
package_env = JOBS=$(RELEASE_JOBS) $(if $(RELEASE_EPOCH),SOURCE_DATE_EPOCH=$(RELEASE_EPOCH))
make_packages = $(package_env) tools/package/make-packages.sh --tools $(PKG_TOOLS)

.PHONY: package-tools packages test-packages test-packages-all

package-tools: deps
	$(package_env) tools/package/build-tools.sh $(PKG_TOOLS)

packages: release-all package-tools
	rm -rf $(DIST)
	$(make_packages) --release release --out $(DIST) --targets "$(RELEASE_ALL_TARGETS)"
	@cat $(DIST)/SHA256SUMS

# The second set is made from copies of the programs with other file times, at another path:
# neither may reach the bytes.
test-packages: release build package-tools
	rm -rf $(PKG_TEST_DIR) && mkdir -p $(PKG_TEST_DIR)/programs
	cp $(RELEASE_TARGETS:%=release/fxquote-%-linux) $(PKG_TEST_DIR)/programs/
	$(make_packages) --release release --out $(PKG_TEST_DIR)/dist \
	  --targets "$(RELEASE_TARGETS)" --only "$(PKG_TEST_ONLY)"
	$(make_packages) --release $(PKG_TEST_DIR)/programs --out $(PKG_TEST_DIR)/again \
	  --targets "$(RELEASE_TARGETS)" --only "$(PKG_TEST_ONLY)" >/dev/null
	tests/package/run.sh --dist $(PKG_TEST_DIR)/dist --tools $(PKG_TOOLS) --release release \
	  --host-build $(BUILD) --only "$(PKG_TEST_ONLY)" --lintian --reproduce $(PKG_TEST_DIR)/again

test-packages-all: packages build
	rm -rf $(PKG_TEST_DIR)-all && mkdir -p $(PKG_TEST_DIR)-all/programs
	cp $(RELEASE_ALL_TARGETS:%=release/fxquote-%-linux) $(PKG_TEST_DIR)-all/programs/
	$(make_packages) --release $(PKG_TEST_DIR)-all/programs --out $(PKG_TEST_DIR)-all/again \
	  --targets "$(RELEASE_ALL_TARGETS)" >/dev/null
	tests/package/run.sh --dist $(DIST) --tools $(PKG_TOOLS) --release release \
	  --host-build $(BUILD) --lintian --reproduce $(PKG_TEST_DIR)-all/again

EXTRA_TESTS += test-packages
