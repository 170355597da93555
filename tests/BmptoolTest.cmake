# bmptool end to end: one command per case, on files the tool generates itself,
# checked through `bmptool info` and the bytes of the files written.
#   cmake -DBMPTOOL=... -DWORK_DIR=... -DVERSION=... -DCASE=info|rescale|depth|paste|dpi|help
#         -P BmptoolTest.cmake
#   (CASE=convert also takes -DSUITE=the bmpsuite corpus, used when present)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Runs bmptool in WORK_DIR and fails unless it exits with `expected`; leaves
# its standard output and error in OUT and ERR.
function(run_bmptool expected)
  execute_process(COMMAND ${BMPTOOL} ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code STREQUAL "${expected}")
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "bmptool ${shown}: exit ${code}, expected ${expected}\n${out}${err}")
  endif()
  set(OUT "${out}" PARENT_SCOPE)
  set(ERR "${err}" PARENT_SCOPE)
endfunction()

# As run_bmptool, with `file` (in WORK_DIR) fed to it through a pipe.
function(run_bmptool_piped file expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${file} COMMAND ${BMPTOOL} ${ARGN}
                  WORKING_DIRECTORY ${WORK_DIR} RESULTS_VARIABLE codes OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT codes STREQUAL "0;${expected}")
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "cat ${file} | bmptool ${shown}: exits ${codes}, expected 0;${expected}"
                        "\n${out}${err}")
  endif()
  set(OUT "${out}" PARENT_SCOPE)
  set(ERR "${err}" PARENT_SCOPE)
endfunction()

function(expect_in text where)
  string(FIND "${where}" "${text}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "expected \"${text}\" in:\n${where}")
  endif()
endfunction()

# A usage error: exit 2 and a message naming the problem.
function(expect_usage_error text)
  run_bmptool(2 ${ARGN})
  expect_in("${text}" "${ERR}")
endfunction()

# A file that cannot be used: exit 1 and a message naming the problem.
function(expect_file_error text)
  run_bmptool(1 ${ARGN})
  expect_in("${text}" "${ERR}")
  set(OUT "${OUT}" PARENT_SCOPE)
  set(ERR "${ERR}" PARENT_SCOPE)
endfunction()

function(expect_equal what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}:\n${actual}\nexpected:\n${expected}")
  endif()
endfunction()

function(expect_same_file file other)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${file} ${other}
                  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${file} differs from ${other}")
  endif()
endfunction()

function(info_field file field result)
  run_bmptool(0 info -- ${file})
  if(NOT OUT MATCHES "(^|\n)${field}: ([^\n]*)")
    message(FATAL_ERROR "no ${field} in bmptool info ${file}:\n${OUT}")
  endif()
  set(${result} "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

function(expect_info file field expected)
  info_field(${file} ${field} actual)
  if(NOT actual STREQUAL "${expected}")
    message(FATAL_ERROR "${file}: ${field} is ${actual}, expected ${expected}")
  endif()
endfunction()

# Blue, green and red of pixel (x, y) of a 24-bit file, as six hex digits.
function(pixel24 file x y result)
  info_field(${file} biWidth width)
  info_field(${file} biHeight height)
  info_field(${file} bfOffBits offset)
  math(EXPR row "((24 * ${width} + 31) / 32) * 4")
  math(EXPR at "${offset} + (${height} - 1 - ${y}) * ${row} + 3 * ${x}")
  file(READ ${WORK_DIR}/${file} bytes OFFSET ${at} LIMIT 3 HEX)
  set(${result} "${bytes}" PARENT_SCOPE)
endfunction()

function(expect_same_pixel file x y other other_x other_y)
  pixel24(${file} ${x} ${y} actual)
  pixel24(${other} ${other_x} ${other_y} expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${file} (${x},${y}) is ${actual}, expected ${expected} "
                        "from ${other} (${other_x},${other_y})")
  endif()
endfunction()

file(WRITE ${WORK_DIR}/notes.txt "not a bitmap, but long enough to hold both BMP headers\n")
run_bmptool(0 testcard card.bmp --size 40x30)

if(CASE STREQUAL "info")
  run_bmptool(0 info card.bmp)
  foreach(line "bfType: 0x4D42" "bfSize: 3654" "bfOffBits: 54" "biSize: 40" "biWidth: 40"
               "biHeight: 30" "biPlanes: 1" "biBitCount: 24" "biCompression: 0"
               "biXPelsPerMeter: 3780" "colorDepth: 24")
    expect_in("${line}\n" "${OUT}")
  endforeach()
  foreach(line "infoHeader: BITMAPINFOHEADER (40 bytes)" "compression: none" "loadable: yes")
    expect_in("${line}\n" "${OUT}")
  endforeach()
  expect_file_error("missing.bmp: No such file or directory" info missing.bmp)
  expect_file_error("notes.txt: not a BMP file (no BM signature)" info notes.txt)
  expect_file_error(".: is a directory" info .)
  # Several files, like identify: each one named, the bad ones on standard
  # error, the status 1 when any was bad.
  expect_file_error("notes.txt: not a BMP file" info card.bmp notes.txt card.bmp)
  expect_in("card.bmp:\n  bfType: 0x4D42\n" "${OUT}")
  expect_usage_error("missing FILE" info)
  # --short: one line a file, as identify prints; files with nothing to show
  # get their cause on standard error and the status 1, the others their line.
  run_bmptool(0 testcard card4.bmp --bits 4 --size 7x3)
  run_bmptool(0 info --short card.bmp card4.bmp)
  expect_equal("info --short" "${OUT}"
               "card.bmp BMP 40x30 24-bit none loadable\ncard4.bmp BMP 7x3 4-bit none loadable\n")
  expect_file_error("notes.txt: not a BMP file" info card.bmp notes.txt missing.bmp --short)
  expect_in("missing.bmp: No such file or directory" "${ERR}")
  expect_equal("info --short with bad files" "${OUT}" "card.bmp BMP 40x30 24-bit none loadable\n")
  # Standard input through a pipe is read once, in both forms.
  run_bmptool_piped(card4.bmp 0 info --short -)
  expect_equal("info --short -" "${OUT}" "- BMP 7x3 4-bit none loadable\n")
  run_bmptool_piped(card4.bmp 0 info - card.bmp)
  expect_in("-:\n  bfType: 0x4D42\n" "${OUT}")
  expect_in("  biBitCount: 4\n" "${OUT}")
  expect_usage_error("--short takes no value" info card.bmp --short=1)

elseif(CASE STREQUAL "rescale")
  run_bmptool(0 rescale card.bmp half.bmp --mode w --size 20)
  expect_info(half.bmp biWidth 20)
  expect_info(half.bmp biHeight 15)
  # Whatever the input depth, the result is written at 24 bits.
  run_bmptool(0 testcard card8.bmp --bits 8 --size 40x30)
  run_bmptool(0 rescale card8.bmp double.bmp --mode P --size 200)
  expect_info(double.bmp biWidth 80)
  expect_info(double.bmp biHeight 60)
  expect_info(double.bmp biBitCount 24)
  # The corners are the old corners.
  expect_same_pixel(half.bmp 19 14 card.bmp 39 29)
  expect_same_pixel(half.bmp 0 0 card.bmp 0 0)
  expect_usage_error("--mode must be P, W, H or F" rescale card.bmp x.bmp --mode Q --size 5)
  expect_usage_error("--size wants N" rescale card.bmp x.bmp --mode W --size 12x)
  expect_usage_error("--size wants N" rescale card.bmp x.bmp --mode W --size 0)
  expect_usage_error("missing --size" rescale card.bmp x.bmp --mode W)
  expect_usage_error("missing OUT" rescale card.bmp --mode W --size 5)
  expect_usage_error("unknown option --colour" rescale card.bmp x.bmp --mode W --size 5 --colour)
  expect_file_error("could not read missing.bmp: No such file or directory" rescale missing.bmp
                    x.bmp --mode W --size 5)
  expect_file_error("could not read notes.txt: not a BMP file (no BM signature)" rescale
                    notes.txt x.bmp --mode W --size 5)
  # --name=value, and -- before names that start with a dash.
  run_bmptool(0 rescale card.bmp --mode=W --size=10 -- -dashed.bmp)
  expect_info(-dashed.bmp biWidth 10)
  expect_file_error("cannot rescale" rescale card.bmp x.bmp --mode W --size 2000000000)
  if(EXISTS ${WORK_DIR}/x.bmp)
    message(FATAL_ERROR "a refused command wrote its output")
  endif()

elseif(CASE STREQUAL "depth")
  run_bmptool(0 depth card.bmp grey.bmp --bits 8 --gray)
  expect_info(grey.bmp biBitCount 8)
  expect_info(grey.bmp bfOffBits 1078)
  # The grey palette: entry i is blue, green and red i, reserved 0.
  file(READ ${WORK_DIR}/grey.bmp entries OFFSET 54 LIMIT 8 HEX)
  file(READ ${WORK_DIR}/grey.bmp last OFFSET 1074 LIMIT 4 HEX)
  if(NOT entries STREQUAL "0000000001010100" OR NOT last STREQUAL "ffffff00")
    message(FATAL_ERROR "grey palette starts ${entries} and ends ${last}")
  endif()
  run_bmptool(0 depth card.bmp mono.bmp --bits 1)
  expect_info(mono.bmp biBitCount 1)
  run_bmptool(0 depth mono.bmp back.bmp --bits 32)
  expect_info(back.bmp biBitCount 32)
  expect_usage_error("--bits must be 1, 4, 8, 16, 24 or 32" depth card.bmp x.bmp --bits 3)
  expect_usage_error("--bits wants BITS" depth card.bmp x.bmp --bits eight)
  expect_usage_error("--gray needs --bits 1, 4 or 8" depth card.bmp x.bmp --bits 24 --gray)
  expect_usage_error("missing --bits" depth card.bmp x.bmp)
  expect_file_error("could not read missing.bmp" depth missing.bmp x.bmp --bits 8)

elseif(CASE STREQUAL "paste")
  run_bmptool(0 testcard dst.bmp --size 20x20)
  run_bmptool(0 paste card.bmp dst.bmp out.bmp --rect 0,9,0,9 --at 5,5)
  expect_equal("paste's standard error" "${ERR}" "")
  expect_info(out.bmp biWidth 20)
  expect_same_pixel(out.bmp 5 5 card.bmp 0 0)
  expect_same_pixel(out.bmp 14 14 card.bmp 9 9)
  expect_same_pixel(out.bmp 4 4 dst.bmp 4 4)
  expect_same_pixel(out.bmp 15 15 dst.bmp 15 15)
  # Clipped at the target's edge: the rectangle's last column lands on 19.
  run_bmptool(0 paste card.bmp dst.bmp edge.bmp --rect 0,39,3,3 --at 15,0)
  expect_same_pixel(edge.bmp 19 0 card.bmp 4 3)
  # A rectangle that copies nothing is a warning that says why: OUT is DST as
  # it was and the status 0. Cut short or clamped, it copies and says nothing.
  foreach(row "9,0,0,9;5,5;LEFT 9 is greater than RIGHT 0"
              "40,50,0,9;0,0;the columns 40..50 are all outside SRC's 0..39"
              "-9,-1,0,9;0,0;the columns -9..-1 are all outside SRC's 0..39"
              "0,9,31,30;0,0;the rows 30..31 are all outside SRC's 0..29"
              "0,9,-1,-3;0,0;the rows -3..-1 are all outside SRC's 0..29"
              "0,9,0,9;20,0;X 20 is past DST's last column, 19"
              "0,9,0,9;0,20;Y 20 is past DST's last row, 19"
              "0,2147483647,-2147483648,0;2147483647,-2147483648;X 2147483647 is past"
              "-5,39,0,29;19,19;none" "0,9,0,9;-30,-30;none")
    list(GET row 0 rect)
    list(GET row 1 at)
    list(GET row 2 why)
    run_bmptool(0 paste card.bmp dst.bmp none.bmp --rect ${rect} --at ${at})
    if(NOT why STREQUAL "none")
      expect_in("bmptool paste: warning: nothing copied: ${why}" "${ERR}")
      expect_same_file(none.bmp dst.bmp)
    else()
      expect_equal("paste --rect ${rect} --at ${at}: standard error" "${ERR}" "")
    endif()
  endforeach()
  # The transparent colour (given as red, green, blue) is not copied.
  pixel24(card.bmp 0 0 corner)
  string(SUBSTRING "${corner}" 0 2 blue)
  string(SUBSTRING "${corner}" 2 2 green)
  string(SUBSTRING "${corner}" 4 2 red)
  math(EXPR blue "0x${blue}")
  math(EXPR green "0x${green}")
  math(EXPR red "0x${red}")
  run_bmptool(0 paste card.bmp dst.bmp keyed.bmp --rect 0,9,0,9 --at 5,5
              --transparent ${red},${green},${blue})
  expect_same_pixel(keyed.bmp 5 5 dst.bmp 5 5)
  expect_same_pixel(keyed.bmp 14 14 card.bmp 9 9)
  expect_usage_error("--rect wants LEFT,RIGHT,TOP,BOTTOM" paste card.bmp dst.bmp x.bmp
                     --rect 1,2,3 --at 0,0)
  expect_usage_error("--at wants X,Y" paste card.bmp dst.bmp x.bmp --rect 0,1,0,1 --at x,1)
  expect_usage_error("--transparent wants R,G,B" paste card.bmp dst.bmp x.bmp --rect 0,1,0,1
                     --at 0,0 --transparent 1,2,300)
  expect_usage_error("missing --at" paste card.bmp dst.bmp x.bmp --rect 0,1,0,1)
  expect_file_error("could not read missing.bmp" paste card.bmp missing.bmp x.bmp --rect 0,1,0,1
                    --at 0,0)

elseif(CASE STREQUAL "dpi")
  # X,Y, or a lone X for both; unset (0) is written as the default.
  foreach(row "300,72;11811;2834" "300;11811;11811" "0,0;3780;3780" "--dpi=72;2834;2834")
    list(GET row 0 dpi)
    list(GET row 1 x)
    list(GET row 2 y)
    if(dpi MATCHES "^--")
      run_bmptool(0 dpi card.bmp print.bmp ${dpi})
    else()
      run_bmptool(0 dpi card.bmp print.bmp --dpi ${dpi})
    endif()
    expect_info(print.bmp biXPelsPerMeter ${x})
    expect_info(print.bmp biYPelsPerMeter ${y})
  endforeach()
  foreach(dpi "-1,72" "1,2,3" "300," ",300" "" "54546085")
    expect_usage_error("--dpi wants X[,Y], whole numbers from 0 to 54546084, not '${dpi}'" dpi
                       card.bmp x.bmp --dpi=${dpi})
  endforeach()
  expect_usage_error("--dpi needs a value" dpi card.bmp x.bmp --dpi)
  expect_file_error("could not read notes.txt: not a BMP file" dpi notes.txt x.bmp --dpi 96,96)

elseif(CASE STREQUAL "convert")
  # At 32 bits a file without alpha gives opaque pixels.
  run_bmptool(0 convert card.bmp opaque.bmp --bits 32)
  expect_info(opaque.bmp biBitCount 32)
  file(READ ${WORK_DIR}/opaque.bmp alpha OFFSET 57 LIMIT 1 HEX)
  if(NOT alpha STREQUAL "ff")
    message(FATAL_ERROR "alpha of the first pixel is ${alpha}, expected ff")
  endif()
  # By default the input's depth.
  run_bmptool(0 convert card.bmp same.bmp)
  expect_info(same.bmp biBitCount 24)
  expect_usage_error("--bits must be 1, 4, 8, 16, 24 or 32" convert card.bmp x.bmp --bits 2)
  expect_file_error("could not read notes.txt: not a BMP file" convert notes.txt x.bmp)
  # Variants from the corpus, when it is there: each becomes a standard
  # file the default reader takes.
  if(EXISTS "${SUITE}/g/pal8rle.bmp")
    foreach(case "g/pal8rle.bmp;8" "g/pal4rle.bmp;4" "g/pal8topdown.bmp;8" "g/pal8os2.bmp;8"
                 "g/rgb16.bmp;16" "q/rgb16-231.bmp;24" "q/rgba32abf.bmp;32" "g/rgb32bf.bmp;32")
      list(GET case 0 name)
      list(GET case 1 bits)
      run_bmptool(0 convert ${SUITE}/${name} out.bmp)
      expect_info(out.bmp biBitCount ${bits})
      expect_info(out.bmp biSize 40)
      run_bmptool(0 info out.bmp)
      expect_in("loadable: yes\n" "${OUT}")
    endforeach()
    run_bmptool(0 info ${SUITE}/g/pal8rle.bmp)
    expect_in("loadable: with every-variant reading (RLE8 compression)\n" "${OUT}")
    run_bmptool(0 info ${SUITE}/q/rgb16-231.bmp)
    expect_in("warning: masks 0x0030, 0x000E, 0x0001 are neither 5-5-5 nor 5-6-5" "${OUT}")
    # Through a pipe the every-variant look reads the same copy of the input.
    run_bmptool_piped(${SUITE}/g/pal8rle.bmp 0 info -)
    expect_in("loadable: with every-variant reading (RLE8 compression)\n" "${OUT}")
    # info --short on variants: an OS/2 1.x header's own fields, the rows of
    # a top-down file, compression names as one word, each way of loading.
    foreach(row "g/pal8rle.bmp;127x64 8-bit RLE8 every-variant"
                "g/pal8os2.bmp;127x64 8-bit none every-variant"
                "g/pal8topdown.bmp;127x64 8-bit none every-variant"
                "g/rgb16bfdef.bmp;127x64 16-bit bit-fields loadable"
                "q/rgba32abf.bmp;127x64 32-bit alpha-bit-fields every-variant"
                "q/rgb24rle24.bmp;127x64 24-bit RLE24 unloadable"
                "q/rgb24jpeg.bmp;127x64 0-bit JPEG unloadable"
                "b/shortfile.bmp;127x64 1-bit none truncated"
                "b/badwidth.bmp;-127x64 1-bit none unloadable")
      list(GET row 0 name)
      list(GET row 1 fields)
      run_bmptool(0 info --short ${SUITE}/${name})
      expect_equal("info --short ${name}" "${OUT}" "${SUITE}/${name} BMP ${fields}\n")
    endforeach()
    run_bmptool_piped(${SUITE}/g/pal8os2.bmp 0 info --short -)
    expect_equal("info --short - < pal8os2.bmp" "${OUT}" "- BMP 127x64 8-bit none every-variant\n")
  endif()

elseif(CASE STREQUAL "help")
  foreach(command testcard info rescale depth paste dpi convert)
    run_bmptool(0 ${command} --help)
    expect_in("Usage: bmptool ${command}" "${OUT}")
    run_bmptool(0 --help)
    expect_in("  ${command} " "${OUT}")
  endforeach()
  expect_usage_error("Usage: bmptool COMMAND")
  expect_usage_error("unknown command frobnicate" frobnicate)
  run_bmptool(0 --version)
  expect_in("bmptool ${VERSION}" "${OUT}")
  run_bmptool(0 info -h)
  expect_in("Usage: bmptool info" "${OUT}")

else()
  message(FATAL_ERROR "unknown CASE '${CASE}'")
endif()
