# Copies the activation file into $XDG_DATA_HOME/dbus-1/services (by default
# ~/.local/share/dbus-1/services), where the user's session bus finds it.
if(DEFINED ENV{XDG_DATA_HOME} AND NOT "$ENV{XDG_DATA_HOME}" STREQUAL "")
  set(data_home "$ENV{XDG_DATA_HOME}")
else()
  set(data_home "$ENV{HOME}/.local/share")
endif()
file(MAKE_DIRECTORY "${data_home}/dbus-1/services")
file(COPY "${SERVICE_FILE}" DESTINATION "${data_home}/dbus-1/services")
message(STATUS "Installed ${data_home}/dbus-1/services/org.vantor.Remote.service")
