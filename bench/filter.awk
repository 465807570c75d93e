# The line filter of the AUTOEXEC.BAT update as a user would write it in awk:
# the prompt block on top, then every line that is not a repeat of the line
# before it (compared in upper case), not an old prompt line and not an old
# banner, each ended by CR LF. Run it with LC_ALL=C, so that toupper() changes
# only a to z, and give it the version the program's banner names:
#
#   LC_ALL=C awk -v version="$(vorlindex --version | cut -d" " -f2)" -f filter.awk \
#     AUTOEXEC.BAT > new && mv new AUTOEXEC.BAT
BEGIN {
  ORS = "\r\n"
  print "Echo off"
  print "echo Vorlindex ver. " version ", Installing new prompt.."
  print "Prompt $e[0m$e[0;1m"
  print "Echo on"
  last = ""
}
{
  sub(/\r$/, "")
  b = toupper($0)
  if (b != last && substr(b, 1, 6) != "PROMPT" && substr(b, 1, 12) != "ECHO VORLIND") print
  last = b
}
