# Writes the site's service worker (cmake -P): the template with the list of
# the site's files and a version made from their names and content.
#   -DSITE_DIR=folder -DTEMPLATE=file.in -DOUTPUT=sw.js -DFILES=name;name;...
set(fingerprint "")
set(quoted "")
foreach(name IN LISTS FILES)
  file(SHA256 "${SITE_DIR}/${name}" hash)
  string(APPEND fingerprint "${name} ${hash}\n")
  list(APPEND quoted "'${name}'")
endforeach()
string(SHA256 SITE_VERSION "${fingerprint}")
string(SUBSTRING "${SITE_VERSION}" 0 16 SITE_VERSION)
list(JOIN quoted ", " SITE_FILES)
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
